// The count a long search shows, on the real terminal: over the dialogue's
// bottom line, and on standard error for a count going to a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"
#include "support/fact_text.h"

namespace zachet::e2e {
namespace {

// Every debt of these ledgers is of 5.
using testing::fact_of;

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

std::string numbered(std::string name, long i) {
  name += std::to_string(i);
  return name;
}

// S owes Z, who owes nothing: the one chain, found first. Then S owes
// `first` firms, each of those the eight of a next level, `levels` deep, and
// the last level owes S back: first·8^(levels-1) dead ends to walk.
std::string dead_end_ledger(long first, int levels) {
  const auto firm = [](int level, long i) { return numbered(numbered("L", level) + "F", i); };
  std::string ledger = fact_of("S", "Z");
  for (long i = 0; i < first; ++i) ledger += fact_of("S", firm(1, i));
  for (int level = 1; level < levels; ++level)
    for (long i = 0; i < (level == 1 ? first : 8); ++i)
      for (int j = 0; j < 8; ++j) ledger += fact_of(firm(level, i), firm(level + 1, j));
  for (int j = 0; j < 8; ++j) ledger += fact_of(firm(levels, j), "S");
  return ledger;
}

long power_of_eight(int exponent) {
  long value = 1;
  for (int i = 0; i < exponent; ++i) value *= 8;
  return value;
}

// One thread, in the timing and in the test, so that the search can take
// no less wall time than the processor time it was timed at.
constexpr const char* kThreads = "ZACHET_THREADS=1";

// The processor time of the children waited for so far.
Seconds children_time() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return Seconds(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

// A ledger whose search takes about `wanted` with this build on this
// machine: sanitizers change the pace a hundredfold, so it is timed first
// with `zachet count` on smaller ones. By processor time, not the clock: on
// a busy machine the clock of the timing may run far slower than that of
// the test, whose search would then end before its count is shown.
std::string ledger_searched_for(Seconds wanted) {
  std::string pattern = (fs::temp_directory_path() / "zachet-pace-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const fs::path probe = fs::path(pattern) / "db.txt";
  const auto time_count = [&](int levels) {
    std::ofstream(probe, std::ios::binary) << dead_end_ledger(8, levels);
    const Seconds before = children_time();
    run_process(
        {"/usr/bin/env", kThreads, ZACHET_PROGRAM, "count", "-f", probe.string(), "S", "5"});
    return children_time() - before;
  };
  const Seconds starting = time_count(2);  // the process's own start, next to nothing searched
  double dead_ends_per_second = 0;
  for (int levels = 6; levels <= 9; ++levels) {
    const Seconds searching = time_count(levels) - starting;
    dead_ends_per_second = static_cast<double>(power_of_eight(levels)) / searching.count();
    if (searching > Seconds(0.1)) break;
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  const auto dead_ends = static_cast<long>(dead_ends_per_second * wanted.count());
  int levels = 2;
  while (dead_ends / power_of_eight(levels - 1) >= 64) ++levels;
  return dead_end_ledger(std::max(1L, dead_ends / power_of_eight(levels - 1)), levels);
}

constexpr Seconds kSearch{1.5};

bool same_cells(const std::vector<StyledCell>& a, const std::vector<StyledCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].glyph != b[i].glyph || a[i].foreground != b[i].foreground ||
        a[i].background != b[i].background || a[i].bold != b[i].bold ||
        a[i].reverse != b[i].reverse)
      return false;
  return true;
}

class ProgressInTmux : public TmuxTest {};

TEST_F(ProgressInTmux, TheDialogueShowsTheCountOverItsBottomLineWhileItSearches) {
  const std::string bottom = "└" + repeat("─", 78) + "┘";
  SessionOptions options;
  options.environment = {kThreads};
  options.files = {{"db.txt", ledger_searched_for(kSearch)}};
  const TmuxSession& session = start_until(options, [&](const std::string& screen) {
    return screen.find(kAskDebtor) != std::string::npos && line_at(screen, 24) == bottom;
  });
  const auto before = parse_styled(session.styled_screen());
  ASSERT_GE(before.size(), 25U);
  session.type("S");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(kAskAmount)) << session.screen();
  session.type("5");
  session.keys({"Enter"});

  const std::string with_count =
      "└" + repeat("─", 29) + " Найдено цепочек: 1 " + repeat("─", 29) + "┘";
  ASSERT_TRUE(session.wait_until([&](const std::string& screen) {
    return line_at(screen, 24) == with_count;
  })) << session.screen();
  ASSERT_TRUE(session.wait_for_text("Цепочка номер 1:")) << session.screen();
  const auto after = parse_styled(session.styled_screen());
  ASSERT_GE(after.size(), 25U);
  EXPECT_TRUE(same_cells(after[24], before[24])) << session.screen();
}

TEST_F(ProgressInTmux, ACountToAFileShowsItsProgressOnTheTerminalAndLeavesNothing) {
  SessionOptions options;
  options.environment = {kThreads};
  options.files = {{"db.txt", ledger_searched_for(kSearch)}};
  // Standard error on the pane, standard output to a file.
  options.command_prefix = {"sh", "-c", "exec \"$0\" count S 5 > out.txt 2> /dev/tty"};
  const TmuxSession& session = start(options);
  ASSERT_TRUE(session.wait_for_text("zachet: chains found so far: ")) << session.screen();
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 0));
  ASSERT_TRUE(session.wait_for_text(kShellAfter)) << session.screen();
  std::vector<std::string> shown;
  for (const std::string& line : lines_of(session.screen()))
    if (!line.empty()) shown.push_back(line);
  EXPECT_EQ(shown, (std::vector<std::string>{kShellBefore, kShellAfter}));
  EXPECT_EQ(session.read("out.txt"), "1 2\n");
}

// Fourteen firms, each owing every other and Z, who owes nothing: more
// chains (about 2.4e11) than any count gets through while the test runs;
// twelve were counted in under five seconds on 15 cores.
std::string endless_ledger() {
  std::string ledger;
  for (int i = 0; i < 14; ++i) {
    for (int j = 0; j < 14; ++j)
      if (i != j) ledger += fact_of(numbered("F", i), numbered("F", j));
    ledger += fact_of(numbered("F", i), "Z");
  }
  return ledger;
}

// A signal ends a count at once, by that signal, and takes the progress
// line off the terminal first: the search has no place to look at a flag.
TEST_F(ProgressInTmux, ASignalEndsTheCountAndTakesItsLineOff) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    SessionOptions options;
    options.files = {{"db.txt", endless_ledger()}};
    options.command_prefix = {"sh", "-c", "exec \"$0\" count F0 5 > out.txt 2> /dev/tty"};
    const TmuxSession& session = start(options);
    ASSERT_TRUE(session.wait_for_text("zachet: chains found so far: ")) << session.screen();
    const auto pid = session.program_pid();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(kill(*pid, signal_number), 0);
    ASSERT_NO_FATAL_FAILURE(expect_exit(session, 128 + signal_number));
    ASSERT_TRUE(session.wait_for_text(kShellAfter)) << session.screen();
    std::vector<std::string> shown;
    for (const std::string& line : lines_of(session.screen()))
      if (!line.empty()) shown.push_back(line);
    EXPECT_EQ(shown, (std::vector<std::string>{kShellBefore, kShellAfter}));
    EXPECT_EQ(session.read("out.txt"), "");
  }
}

}  // namespace
}  // namespace zachet::e2e
