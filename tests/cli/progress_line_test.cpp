// The count a long `list` or `count` shows on standard error: only on a
// terminal while the output goes elsewhere, only after half a second, and
// erased before the command ends or says anything else.
#include "cli/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/best_command.h"
#include "cli/check_command.h"
#include "cli/clear_command.h"
#include "cli/import_command.h"
#include "cli/list_command.h"
#include "support/complete_ledger.h"
#include "support/fact_text.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

// Every debt of these ledgers is of 5.
using testing::fact_of;

using std::chrono::milliseconds;
using namespace std::chrono_literals;

const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
constexpr char kErase[] = "\r\x1B[K";
constexpr char kLineStart[] = "\rzachet: chains found so far: ";

std::string text_of(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

std::string line(std::size_t found) {
  std::string text = kLineStart;
  text += std::to_string(found);
  return text;
}

TEST(ProgressLine, OnlyOnATerminalWhileTheOutputGoesElsewhereAndOnlyWhenDue) {
  struct Update {
    int at_ms;
    std::size_t found;
  };
  const std::vector<Update> long_search = {{100, 1}, {500, 7}, {600, 8}, {750, 9}};
  const struct {
    const char* what;
    bool errors_on_terminal;
    bool output_on_terminal;
    std::vector<Update> updates;
    std::string shown;
  } cases[] = {
      {"output to a file", true, false, long_search, line(7) + line(9) + kErase},
      {"a quick search", true, false, {{100, 1}, {499, 2}}, ""},
      {"output on the terminal too", true, true, long_search, ""},
      {"errors to a file", false, false, long_search, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* errors = std::tmpfile();
    const int out = ::dup(fileno(errors));
    testing::FaultSystemCalls calls;
    if (c.errors_on_terminal) calls.pretend_terminal(fileno(errors));
    if (c.output_on_terminal) calls.pretend_terminal(out);
    auto now = kStart;
    {
      ProgressLine progress(calls, out, errors, [&] { return now; });
      for (const Update& u : c.updates) {
        now = kStart + milliseconds(u.at_ms);
        progress.update(u.found);
      }
      progress.erase();
      progress.erase();  // once only
    }
    ::close(out);
    EXPECT_EQ(text_of(errors), c.shown);
  }
}

std::string numbered(std::string name, int i) {
  name += std::to_string(i);
  return name;
}

// S owes eight firms, each of them eight more, five deep: 8^5 chains.
std::string layered_ledger() {
  const auto name = [](int level, int i) {
    return level == 0 ? std::string("S") : numbered(numbered("L", level) + "_", i);
  };
  std::string ledger;
  for (int level = 0; level < 5; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 8); ++from)
      for (int to = 0; to < 8; ++to) ledger += fact_of(name(level, from), name(level + 1, to));
  return ledger;
}

struct ListingRun {
  int status;
  std::string out;
  std::string err;
};

// A listing to a file, with standard error on a terminal or not, and a
// clock by which every check comes late enough to show the count.
ListingRun listing(BatchOutput output, const char* debtor, bool errors_on_terminal,
                   testing::FaultSystemCalls& calls) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (errors_on_terminal) calls.pretend_terminal(fileno(err));
  files::FileLayer files(calls, nullptr);
  int reading = 0;
  const int status =
      run_batch_listing(output, debtor, 7, files, ::dup(fileno(out)), err, "db.txt", 1, [&] {
        const int n = reading++;
        return kStart + (n == 0 ? 0ms : 250ms * (n + 1));
      });
  return {status, text_of(out), text_of(err)};
}

// What the command wrote after its progress lines, which must be there.
std::string after_the_progress(const std::string& err) {
  const std::string_view start = kLineStart;
  std::size_t at = 0;
  int lines = 0;
  while (err.compare(at, start.size(), start) == 0) {
    at += start.size();
    while (at < err.size() && err[at] >= '0' && err[at] <= '9') ++at;
    ++lines;
  }
  EXPECT_GT(lines, 0) << err;
  return err.substr(at);
}

TEST(ProgressLine, IsErasedBeforeTheCommandEnds) {
  testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", layered_ledger());
  for (const BatchOutput output : {BatchOutput::count, BatchOutput::list}) {
    SCOPED_TRACE(output == BatchOutput::count ? "count" : "list");
    testing::FaultSystemCalls plain_calls;
    const ListingRun plain = listing(output, "S", false, plain_calls);
    testing::FaultSystemCalls calls;
    const ListingRun watched = listing(output, "S", true, calls);
    EXPECT_EQ(plain.err, "");
    if (output == BatchOutput::count) {
      EXPECT_EQ(plain.out, "32768 196608\n");
    }
    EXPECT_EQ(after_the_progress(watched.err), kErase);
    EXPECT_EQ(watched.status, 0);
    EXPECT_EQ(watched.out, plain.out);
  }
}

TEST(ProgressLine, IsErasedBeforeTheErrorLine) {
  testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", testing::complete_ledger(10));
  testing::FaultSystemCalls calls;
  calls.add_fault({"write", 3, ENOSPC});
  const ListingRun result = listing(BatchOutput::list, "F0", true, calls);
  EXPECT_EQ(result.status, 74);
  EXPECT_EQ(after_the_progress(result.err),
            std::string(kErase) + "zachet: standard output: No space left on device\n");
}

// best counts the partial chains it has taken, with its own words.
TEST(ProgressLine, BestShowsThePathsTakenAndErasesThem) {
  testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", layered_ledger());
  testing::FaultSystemCalls calls;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  calls.pretend_terminal(fileno(err));
  files::FileLayer files(calls, nullptr);
  BestArguments command;
  command.debtor = "S";
  command.amount = 7;
  command.wanted = 1U << 20;
  int reading = 0;
  const int status =
      run_best(command, files, ::dup(fileno(out)), err, offset::ChainTable::kNoBound, [&] {
        const int n = reading++;
        return kStart + (n == 0 ? 0ms : 250ms * (n + 1));
      });
  const std::string listed = text_of(out);
  const std::string shown = text_of(err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 32768);
  const std::string start = "\rzachet: paths taken so far: ";
  ASSERT_TRUE(shown.starts_with(start)) << shown;
  EXPECT_TRUE(shown.ends_with(kErase)) << shown;
}

// A ledger of a few hundred KiB, several reads long: `rings` circles of
// three firms, A owing B 5, B owing C 5 and C owing A 5.
std::string ringed_ledger(int rings) {
  std::string ledger;
  for (int i = 0; i < rings; ++i) {
    const std::string a = numbered("A", i), b = numbered("B", i), c = numbered("C", i);
    ledger += fact_of(a, b) + fact_of(b, c) + fact_of(c, a);
  }
  return ledger;
}

// The text with the progress lines taken out: what the command said.
std::string without_progress(std::string text) {
  for (std::size_t at; (at = text.find("\rzachet: ")) != std::string::npos;) {
    const std::size_t end = text.find("\x1B[K", at);
    if (end == std::string::npos) break;
    text.erase(at, end + 3 - at);
  }
  for (std::size_t at; (at = text.find(kErase)) != std::string::npos;)
    text.erase(at, std::string_view(kErase).size());
  return text;
}

// clear, check and import show their steps whenever standard error is a
// terminal (their report comes after the work), here with standard output
// on the same file, so the order of the two shows: a line the command
// writes never runs into a progress line, and the last progress is erased.
TEST(ProgressLine, ClearCheckAndImportShowTheirStepsAndEraseThem) {
  testing::ScratchDir dir;
  // A bad line in the middle, which check reports as it reads.
  const std::string ledger = ringed_ledger(1500) + "oops\r\n" + ringed_ledger(1500);
  std::string sheet = "debtor,amount,creditor\r\n";
  for (int i = 0; i < 6000; ++i) {  // appended: g++ 12 at -O3 warns on "literal" + a temporary
    sheet += '"';
    sheet += numbered("Firm ", i);
    sheet += "\",5,\"Bank\"\r\n";
  }
  testing::ScratchDir::write_file("debts.csv", sheet);
  const struct {
    const char* what;
    std::function<int(files::FileLayer&, int, std::FILE*, MonotonicClock)> run;
    std::string ledger;
    std::vector<std::string> steps;
  } cases[] = {
      {"clear",
       [](files::FileLayer& files, int out, std::FILE* err, MonotonicClock clock) {
         return run_clear_command("db.txt", false, files, out, err, OutputFormat::text,
                                  std::move(clock));
       },
       ringed_ledger(3000),
       {"\rzachet: clear: loading db.txt: ", "\rzachet: clear: finding the groups",
        "\rzachet: clear: cancelling along the circles: 0 of 9000 debts done"}},
      {"check",
       [](files::FileLayer& files, int out, std::FILE* err, MonotonicClock clock) {
         return run_ledger_check("db.txt", false, 0, files, out, err, OutputFormat::text,
                                 std::move(clock));
       },
       ledger,
       {"\rzachet: check: reading db.txt: 100%"}},
      {"import",
       [](files::FileLayer& files, int out, std::FILE* err, MonotonicClock clock) {
         return run_import("new.txt", "debts.csv", sheets::SheetReading{}, false, files, out, err,
                           std::move(clock));
       },
       ledger,
       {"\rzachet: import: reading debts.csv: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("db.txt", c.ledger);
    const auto run = [&](bool on_terminal) {
      std::remove("new.txt");
      std::FILE* err = std::tmpfile();
      const int out = ::dup(fileno(err));
      testing::FaultSystemCalls calls;
      if (on_terminal) {
        calls.pretend_terminal(fileno(err));
        calls.pretend_terminal(out);
      }
      files::FileLayer files(calls, nullptr);
      int reading = 0;
      // Every look at the clock comes late enough to show.
      const int status = c.run(files, out, err, [&] { return kStart + 250ms * reading++; });
      return std::pair{status, text_of(err)};
    };
    const auto [plain_status, plain] = run(false);
    const auto [status, shown] = run(true);
    EXPECT_EQ(status, plain_status);
    EXPECT_EQ(plain.find("\rzachet: "), std::string::npos) << plain;
    for (const std::string& step : c.steps) EXPECT_NE(shown.find(step), std::string::npos) << step;
    EXPECT_EQ(without_progress(shown), plain);
    // Whatever comes after a progress line starts with its erasure.
    for (std::size_t at = shown.find("\rzachet: "); at != std::string::npos;
         at = shown.find("\rzachet: ", at + 1)) {
      const std::size_t end = shown.find("\x1B[K", at) + 3;
      EXPECT_TRUE(shown.compare(end, 1, "\r") == 0) << shown.substr(at, 200);
    }
    // The last is taken off before anything else is said.
    const std::size_t last = shown.rfind("\rzachet: ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(shown.compare(shown.find("\x1B[K", last) + 3, 4, kErase), 0)
        << shown.substr(last, 200);
  }
}

}  // namespace
}  // namespace zachet::cli
