/*
 * Runs run_program with small dialogues that return, throw or read a key, on a headless terminal
 * whose input is queued beforehand. Each test then checks the exit status, the signal to raise
 * again or the report left on the screen. The fixture is made anew for each test, but runs within
 * one test share its terminal and memory reserve.
 */
#include "app/program_run.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "support/headless_terminal.h"
#include "support/scratch_dir.h"

namespace zachet::app {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  ProgramOutcome run(const DialogueRun& dialogue) {
    EXPECT_TRUE(reserve_.acquire());
    return run_program(terminal_, calls_, reserve_, dialogue);
  }
  // The row is padded with blanks, which are cut so that a test can compare the bare text.
  std::string report_line() const {
    std::string text = testing::row_text(terminal_.shown(), 23);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // Declared first, so the directory is made before the other members and outlives them.
  testing::ScratchDir dir_;
  testing::HeadlessTerminal terminal_;
  files::PosixSystemCalls calls_;
  program::MemoryReserve reserve_;
};

TEST_F(ProgramTest, DialogueSuccessAndFailureBothExitZero) {
  for (const bool result : {true, false}) {
    const ProgramOutcome outcome =
        run([&](console::Console&, files::FileLayer&) { return result; });
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.reraise_signal, 0);
    EXPECT_EQ(terminal_.key_waits(), 0);
  }
}

TEST_F(ProgramTest, RunTimeErrorShowsTheReportAndExitsWithItsNumber) {
  // The status is the error number modulo 256: 1027 - 4 * 256 = 3, 2001 - 7 * 256 = 209, 1000 - 3
  // * 256 = 232.
  const struct {
    std::uint16_t number;
    int status;
  } cases[] = {{1027, 3}, {2001, 209}, {1000, 232}};
  for (const auto& c : cases) {
    terminal_.push_pause();
    terminal_.push_byte(' ');
    const ProgramOutcome outcome = run([&](console::Console&, files::FileLayer&) -> bool {
      throw_run_time_error(c.number, call_sites::kLoad);
    });
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_EQ(report_line(), "Message:" + std::to_string(c.number) + " TALVEN.ERR missing");
  }
}

TEST_F(ProgramTest, ReportTakesItsTextFromTheMessageFile) {
  // The number and its text stand together in the file; the report puts a blank between them.
  testing::ScratchDir::write_file("TALVEN.ERR", "1027Cannot open the file\r\n");
  terminal_.push_pause();
  terminal_.push_byte(' ');
  run([](console::Console&, files::FileLayer&) -> bool {
    throw_run_time_error(1027, call_sites::kLoad);
  });
  EXPECT_EQ(report_line(), "Message:1027 Cannot open the file");
}

// A std::bad_alloc is reported as error 1003, so the status is 1003 - 3 * 256 = 235.
TEST_F(ProgramTest, OutOfMemoryIsAReportNotACrash) {
  terminal_.push_pause();
  terminal_.push_byte(' ');
  const ProgramOutcome outcome =
      run([](console::Console&, files::FileLayer&) -> bool { throw std::bad_alloc(); });
  EXPECT_EQ(outcome.exit_status, 1003 % 256);
  EXPECT_EQ(report_line(), "Message:1003 TALVEN.ERR missing");
}

// A break is a normal end with status 0, while SIGTERM is handed back to be raised again, with
// status 128 + 15 = 143.
TEST_F(ProgramTest, BreakAndSignalsEndTheRun) {
  terminal_.push_break();
  ProgramOutcome outcome = run([](console::Console& console, files::FileLayer&) {
    console.read_key();
    return true;
  });
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.reraise_signal, 0);

  // A terminal of its own keeps the second run apart from the break queued for the first.
  testing::HeadlessTerminal other;
  other.push_terminate(SIGTERM);
  outcome = run_program(other, calls_, reserve_, [](console::Console& console, files::FileLayer&) {
    console.read_line();
    return true;
  });
  EXPECT_EQ(outcome.reraise_signal, SIGTERM);
  EXPECT_EQ(outcome.exit_status, 128 + SIGTERM);
}

// The error alone would give status 3, as above; the break takes its place.
TEST_F(ProgramTest, BreakDuringTheReportStillEndsWithStatusZero) {
  terminal_.push_break();
  const ProgramOutcome outcome =
      run([](console::Console&, files::FileLayer&) -> bool { throw_run_time_error(1027, 802); });
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace zachet::app
