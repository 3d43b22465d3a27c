// The count a long search shows on the panel's bottom line: when it shows,
// what it looks like, and that nothing of it is left once the search ends,
// however it ends.
#include "dialogue/search_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "dialogue/dialogue.h"
#include "support/console_fixture.h"
#include "support/dialogue_windows.h"
#include "support/headless_terminal.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace zachet::dialogue {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr int kBottomRow = 24;
const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

std::string repeat(std::string_view glyph, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += glyph;
  return out;
}

// The panel's bottom frame with the count centred on it, dashes either side.
std::string framed_count(const std::string& count, int dashes_before, int dashes_after) {
  return "└" + repeat("─", dashes_before) + " Найдено цепочек: " + count + " " +
         repeat("─", dashes_after) + "┘";
}

std::vector<std::uint8_t> row_attributes(const console::Screen& screen, int row) {
  std::vector<std::uint8_t> attributes;
  for (int column = 0; column < console::kColumns; ++column)
    attributes.push_back(screen.at(row, column).attribute);
  return attributes;
}

class SearchProgressRow : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    console_.make_window(testing::kPanelWindow);
    console_.make_window(testing::dialogue_window("T"));
    console_.write_text("text before the search");
    terminal_.watch_presents([this](const console::Screen&, console::Position, bool visible) {
      ++presents_;
      cursor_shown_ = visible;
    });
  }
  std::chrono::steady_clock::time_point now_ = kStart;
  int presents_ = 0;
  bool cursor_shown_ = true;
};

TEST_F(SearchProgressRow, TheCountIsCentredOnTheRowWhenDueAndTheRowComesBack) {
  const console::Screen before = console_.screen();
  const console::Position cursor = console_.output().screen_cursor();
  {
    SearchProgress progress(console_, {kBottomRow, 0, 1, console::kColumns},
                            [this] { return now_; });
    now_ = kStart + 499ms;
    progress.update(7);
    EXPECT_EQ(presents_, 0);
    EXPECT_EQ(console_.screen(), before);

    now_ = kStart + 500ms;
    progress.update(7);
    EXPECT_EQ(presents_, 1);
    EXPECT_FALSE(cursor_shown_);
    EXPECT_EQ(row(kBottomRow), framed_count("7", 29, 29));
    EXPECT_EQ(row_attributes(console_.screen(), kBottomRow), row_attributes(before, kBottomRow));
    for (int r = 0; r < kBottomRow; ++r) EXPECT_EQ(row(r), trimmed(testing::row_text(before, r)));

    now_ = kStart + 700ms;
    progress.update(1234567);
    EXPECT_EQ(presents_, 1);
    now_ = kStart + 750ms;
    progress.update(1234567);
    EXPECT_EQ(presents_, 2);
    EXPECT_EQ(row(kBottomRow), framed_count("1234567", 26, 26));
    EXPECT_EQ(console_.output().screen_cursor(), cursor);
  }
  EXPECT_EQ(console_.screen(), before);  // characters and attributes
  EXPECT_EQ(console_.output().screen_cursor(), cursor);
}

// S owes eight firms, each of them eight more, `levels` deep: 8^levels
// chains, found some thousand search steps apart, so the search checks in
// now and then.
std::string eight_wide_ledger(int levels) {
  const auto name = [](int level, int i) {
    std::string text = level == 0 ? "S" : "L";
    if (level > 0) text += std::to_string(level * 10 + i);
    return text;
  };
  std::string ledger;
  for (int level = 0; level < levels; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 8); ++from)
      for (int to = 0; to < 8; ++to)
        ledger += "db_dan(\"" + name(level, from) + "\",5,\"" + name(level + 1, to) + "\")\r\n";
  return ledger;
}

// How long after its start a fake clock's n-th reading (from 0) is. The
// search reads it as it starts, then at each check.
using Readings = std::function<milliseconds(int n)>;

// Never half a second: a quick search.
milliseconds quick(int) {
  return 499ms;
}
// Every check is late enough to show the count.
milliseconds slow(int n) {
  return n == 0 ? 0ms : 500ms + n * 250ms;
}

struct SearchSetup {
  Readings readings = quick;
  std::size_t chain_memory = offset::ChainTable::kNoBound;
  int stop_at_reading = -1;  // the break key or `stop_signal` from the next check on
  int stop_signal = 0;
};

struct Seen {
  app::ProgramOutcome outcome;
  std::vector<console::Screen> during_search;  // the screens shown without the cursor
  console::Screen last_wait;                   // the screen of the last key wait
  console::Position last_cursor;
  console::Screen at_end;  // the console's screen as the dialogue ended or threw
};

class SearchProgressRun : public ::testing::Test {
 protected:
  // The dialogue from S with amount 5; at the first wait after the search a
  // space, then the script runs out, which ends the run as the break key.
  static Seen run(const SearchSetup& setup) {
    Seen seen;
    testing::HeadlessTerminal terminal;
    terminal.type("S\r5\r");
    terminal.push_pause();
    terminal.push_byte(' ');
    terminal.watch_presents(
        [&](const console::Screen& screen, console::Position cursor, bool cursor_visible) {
          if (!cursor_visible) {
            seen.during_search.push_back(screen);
            return;
          }
          seen.last_wait = screen;
          seen.last_cursor = cursor;
        });
    int reading = 0;
    const MonotonicClock clock = [&] {
      const int n = reading++;
      if (n == setup.stop_at_reading) terminal.stop_after_polls(0, setup.stop_signal);
      return kStart + setup.readings(n);
    };
    seen.outcome = testing::run_as_program(
        terminal, seen.at_end, [&](console::Console& console, files::FileLayer& files) {
          return Dialogue(console, files, setup.chain_memory, 1, ledger::kFactFileName, clock)
              .run_dialogue();
        });
    return seen;
  }

  testing::ScratchDir dir_;
};

TEST_F(SearchProgressRun, ALongSearchShowsTheCountAndLeavesTheScreenAsAQuickOne) {
  testing::ScratchDir::write_file("db.txt", eight_wide_ledger(5));
  const Seen quick_run = run({quick});
  const Seen slow_run = run({slow});
  EXPECT_TRUE(quick_run.during_search.empty());
  ASSERT_FALSE(slow_run.during_search.empty());

  std::size_t previous = 0;
  for (const console::Screen& screen : slow_run.during_search) {
    const std::string bottom = testing::row_text(screen, kBottomRow);
    const std::size_t digits = bottom.find(": ") + 2;
    const std::string count = bottom.substr(digits, bottom.find(' ', digits) - digits);
    const std::size_t found = std::stoul(count);
    EXPECT_GE(found, previous);
    EXPECT_LE(found, 32768U);
    previous = found;
    const int dashes = 78 - 19 - static_cast<int>(count.size());
    EXPECT_EQ(bottom, framed_count(count, (dashes + 1) / 2, dashes / 2));
    EXPECT_EQ(row_attributes(screen, kBottomRow), row_attributes(quick_run.last_wait, kBottomRow));
  }
  EXPECT_GT(previous, 0U);

  // Both ran to the second chain's key, with the very same screens.
  EXPECT_EQ(slow_run.outcome.exit_status, 0);
  EXPECT_NE(testing::screen_text(quick_run.last_wait).find("Цепочка номер 2:"), std::string::npos);
  EXPECT_EQ(slow_run.last_wait, quick_run.last_wait);
  EXPECT_EQ(slow_run.last_cursor, quick_run.last_cursor);
  EXPECT_EQ(slow_run.at_end, quick_run.at_end);
}

TEST_F(SearchProgressRun, AnErrorOrAStopDuringTheSearchFindsTheBottomLineBack) {
  const struct {
    const char* what;
    SearchSetup setup;  // readings aside
    int status;
  } cases[] = {
      {"the chain table's bound: 1007, then the report", {.chain_memory = 1 << 20}, 1007 % 256},
      {"the break key", {.stop_at_reading = 2}, 0},
      {"SIGTERM", {.stop_at_reading = 2, .stop_signal = SIGTERM}, 128 + SIGTERM},
  };
  testing::ScratchDir::write_file("db.txt", eight_wide_ledger(6));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SearchSetup quick_setup = c.setup;
    quick_setup.readings = quick;
    SearchSetup slow_setup = c.setup;
    slow_setup.readings = slow;
    const Seen quick_run = run(quick_setup);
    const Seen slow_run = run(slow_setup);
    EXPECT_EQ(quick_run.outcome.exit_status, c.status);
    EXPECT_EQ(slow_run.outcome.exit_status, c.status);
    EXPECT_TRUE(quick_run.during_search.empty());
    EXPECT_FALSE(slow_run.during_search.empty());
    // The screen the search was left on, and the report drawn over it.
    EXPECT_EQ(slow_run.at_end, quick_run.at_end);
    EXPECT_EQ(slow_run.last_wait, quick_run.last_wait);
    EXPECT_EQ(slow_run.last_cursor, quick_run.last_cursor);
  }
}

}  // namespace
}  // namespace zachet::dialogue
