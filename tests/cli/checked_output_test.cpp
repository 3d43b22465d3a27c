#include "cli/checked_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "base/stop_flags.h"
#include "support/fault_system_calls.h"

namespace zachet::cli {
namespace {

using std::chrono::milliseconds;

std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// A slow producer's text: written once a call has seen it wait the longest
// wait, counted again after every write; nothing waiting, nothing written.
TEST(CheckedOutput, TextIsWrittenOnceItHasWaitedTheLongestWait) {
  constexpr milliseconds kWait = CheckedOutput::kLongestWait;
  const std::string block(2 << 20, 'x');  // more than a block
  const struct {
    const char* what;
    std::string add;
    milliseconds at;  // of a call of write_if_waiting, or none: maybe_flush
    long writes;      // so far
  } steps[] = {
      {"nothing waits", "", 0 * kWait, 0},
      {"nothing waits, however long", "", 10 * kWait, 0},
      {"nothing waits, seen again", "", 10 * kWait, 0},
      {"first seen", "1\n", 11 * kWait, 0},
      {"not yet waited long enough", "", 12 * kWait - milliseconds(1), 0},
      {"waited long enough", "", 12 * kWait, 1},
      {"new text, first seen", "2\n", 12 * kWait, 1},
      {"more text does not start the wait again", "3\n", 13 * kWait - milliseconds(1), 1},
      {"waited since first seen", "", 13 * kWait, 2},
      {"seen before a block", "4\n", 14 * kWait, 2},
      {"a block, written at once", block, milliseconds(-1), 3},
      {"after a block, first seen", "5\n", 15 * kWait, 3},
      {"after a block, waited", "", 16 * kWait, 4},
  };
  testing::FaultSystemCalls calls;
  std::FILE* file = std::tmpfile();
  CheckedOutput out(calls, ::dup(fileno(file)));
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    out.text() += step.add;
    EXPECT_TRUE(step.at < milliseconds(0) ? out.maybe_flush()
                                          : out.write_if_waiting(start + step.at));
    EXPECT_EQ(std::count(calls.log().begin(), calls.log().end(), "write"), step.writes);
  }
  EXPECT_EQ(out.finish(), 0);
  EXPECT_EQ(contents(file), "1\n2\n3\n4\n" + block + "5\n");
  std::fclose(file);
}

TEST(CheckedOutput, AFailedWriteOfWaitingTextIsReported) {
  testing::FaultSystemCalls calls;
  calls.add_fault({"write", 1, EPIPE});
  std::FILE* file = std::tmpfile();
  CheckedOutput out(calls, ::dup(fileno(file)));
  const auto start = std::chrono::steady_clock::time_point{};
  out.text() += "1\n";
  EXPECT_TRUE(out.write_if_waiting(start));
  EXPECT_FALSE(out.write_if_waiting(start + CheckedOutput::kLongestWait));
  out.text() += "2\n";
  EXPECT_FALSE(out.maybe_flush());
  EXPECT_EQ(out.finish(), EPIPE);
  EXPECT_EQ(contents(file), "");
  std::fclose(file);
}

// An interrupted write is written again, unless the signal is one that is
// to end the run: then no reader that may never come is waited for.
TEST(CheckedOutput, AnInterruptedWriteFailsOnlyWhenTheRunIsToEnd) {
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending);
    testing::FaultSystemCalls calls;
    calls.add_fault({"write", 1, EINTR});
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    if (ending) zachet::request_termination(SIGTERM);
    CheckedOutput out(calls, ::dup(fileno(file)));
    out.text() += "1\n";
    EXPECT_EQ(out.finish(), ending ? EINTR : 0);
    zachet::clear_stop_requests();
    EXPECT_EQ(contents(file), ending ? "" : "1\n");
    std::fclose(file);
  }
}

// After a save, every failure of the report, a reader gone included, says
// that the file was written and has a status of its own.
TEST(CheckedOutput, AFailedReportAfterASaveSaysTheFileWasWritten) {
  const struct {
    int error;
    int status;
    std::string lines;
  } cases[] = {
      {0, 0, ""},
      {ENOSPC, 8,
       "zachet: standard output: No space left on device\n"
       "zachet: db.txt was written; only its report is lost\n"},
      {EPIPE, 8,
       "zachet: standard output: Broken pipe\n"
       "zachet: db.txt was written; only its report is lost\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(output_status_after_save(c.error, "db.txt", errors), c.status);
    EXPECT_EQ(contents(errors), c.lines);
    std::fclose(errors);
  }
  // Without a save a reader's going is no fault.
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(output_status(EPIPE, errors), 0);
  EXPECT_EQ(contents(errors), "");
  std::fclose(errors);
}

}  // namespace
}  // namespace zachet::cli
