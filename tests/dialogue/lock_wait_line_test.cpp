// While the dialogue's save waits for another program's save of the
// ledger, the panel's bottom line says so after a second; the line comes
// back as it was when the wait ends, by the lock or by the break key.
#include "dialogue/lock_wait_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/program_run.h"
#include "dialogue/dialogue.h"
#include "support/headless_terminal.h"
#include "support/held_lock.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace zachet::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr int kStatusRow = 24;
const std::string kLockedLedger = "db_dan(\"A\",5,\"B\")\r\n";
const std::string kLockedPosted = "db_dan(\"A\",0,\"B\")\r\n";
const std::string kWaitLine =
    "└── Ждем, пока другая программа сохранит db.txt; Ctrl-\\ - прервать без записи ─┘";

struct WaitSeen {
  app::ProgramOutcome outcome;
  std::vector<std::string> bottom_lines;  // of every screen shown without the cursor
  console::Screen last_wait;              // the screen of the last key wait
  console::Screen at_end;                 // the console's screen as the dialogue ended
};

// The dialogue from A with amount 5, choosing chain 1; `while_waiting` runs
// at each screen shown without the cursor.
WaitSeen run_dialogue(testing::HeadlessTerminal& terminal,
                      const std::function<void()>& while_waiting = {}) {
  WaitSeen seen;
  terminal.type("A\r5\r");
  terminal.push_pause();
  terminal.type(" 1\r ");
  terminal.watch_presents([&](const console::Screen& screen, console::Position, bool visible) {
    if (visible) {
      seen.last_wait = screen;
      return;
    }
    seen.bottom_lines.push_back(testing::row_text(screen, kStatusRow));
    if (while_waiting) while_waiting();
  });
  seen.outcome = testing::run_as_program(terminal, seen.at_end,
                                         [](console::Console& console, files::FileLayer& files) {
                                           return Dialogue(console, files).run_dialogue();
                                         });
  return seen;
}

class LockWaitLineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ScratchDir::write_file("db.txt", kLockedLedger);
    testing::HeadlessTerminal terminal;
    unhindered_ = run_dialogue(terminal);
    ASSERT_EQ(testing::ScratchDir::read_file("db.txt"), kLockedPosted);
    testing::ScratchDir::write_file("db.txt", kLockedLedger);
  }

  testing::ScratchDir dir_;
  WaitSeen unhindered_;
};

TEST_F(LockWaitLineRun, TheWaitIsShownAfterASecondAndTheLineComesBack) {
  testing::HeldLock other(".db.txt.lock");
  ASSERT_TRUE(other.lock());
  const auto start = std::chrono::steady_clock::now();
  std::thread releasing([&] {
    std::this_thread::sleep_for(1500ms);
    other.unlock();
  });
  testing::HeadlessTerminal terminal;
  const WaitSeen seen = run_dialogue(terminal);
  releasing.join();
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(seen.outcome.exit_status, 0);
  EXPECT_GE(waited, 1500ms);
  EXPECT_EQ(seen.bottom_lines, std::vector<std::string>{kWaitLine});
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLockedPosted);
  // The rest of the run as if nothing had waited.
  EXPECT_EQ(seen.last_wait, unhindered_.last_wait);
}

TEST_F(LockWaitLineRun, TheBreakKeyEndsTheWaitAndNothingIsWritten) {
  const testing::HeldLock other(".db.txt.lock");
  ASSERT_TRUE(other.lock());
  testing::HeadlessTerminal terminal;
  bool stopped = false;
  const WaitSeen seen = run_dialogue(terminal, [&] {
    if (stopped) return;
    terminal.stop_after_polls(0);  // as the break key pressed now
    stopped = true;
  });
  EXPECT_EQ(seen.outcome.exit_status, 0);
  EXPECT_EQ(seen.bottom_lines, std::vector<std::string>{kWaitLine});
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLockedLedger);
  EXPECT_EQ(testing::row_text(seen.at_end, kStatusRow),
            testing::row_text(unhindered_.last_wait, kStatusRow));
}

}  // namespace
}  // namespace zachet::dialogue
