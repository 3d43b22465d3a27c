// The break key and termination signals at every wait of a whole offset,
// and during a long search: the run ends with the right status and
// "db.txt" is byte for byte what it was, unless the save had completed.
#include <gtest/gtest.h>

#include <csignal>

#include "app/program_run.h"
#include "dialogue/dialogue.h"
#include "support/fault_system_calls.h"
#include "support/headless_terminal.h"
#include "support/scratch_dir.h"

namespace zachet::dialogue {
namespace {

using testing::ScratchDir;

const std::string kLedger =
    "db_dan(\"P\",100,\"Q\")\r\ndb_dan(\"Q\",50,\"R\")\r\ndb_dan(\"P\",70,\"S\")\r\n";
const std::string kPosted =
    "db_dan(\"Q\",0,\"R\")\r\ndb_dan(\"P\",50,\"Q\")\r\ndb_dan(\"P\",70,\"S\")\r\n";
// Every key of a whole offset: debtor, amount, two chain keys, the number, the closing key.
const std::string kKeys = "P\r80\r  2\rq";
const std::size_t kKeysBeforeSave = kKeys.size() - 1;  // keys up to the number's Enter

app::ProgramOutcome run(testing::HeadlessTerminal& terminal, std::size_t threads = 1) {
  files::PosixSystemCalls calls;
  program::MemoryReserve reserve;
  EXPECT_TRUE(reserve.acquire());
  return app::run_program(
      terminal, calls, reserve, [threads](console::Console& console, files::FileLayer& files) {
        return Dialogue(console, files, offset::ChainTable::kNoBound, threads).run_dialogue();
      });
}

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("db.txt", kLedger); }
  testing::ScratchDir dir_;
};

TEST_F(StopTest, AtEveryWait) {
  const struct {
    const char* what;
    int signal;  // 0: the break key
    int status;
  } stops[] = {
      {"break", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP}};
  for (const auto& stop : stops) {
    for (std::size_t at = 0; at <= kKeys.size(); ++at) {
      SCOPED_TRACE(std::string(stop.what) + " after key " + std::to_string(at));
      testing::ScratchDir::write_file("db.txt", kLedger);
      testing::HeadlessTerminal terminal;
      terminal.type(kKeys.substr(0, at));
      if (stop.signal == 0) {
        terminal.push_break();
      } else {
        terminal.push_terminate(stop.signal);
      }
      const app::ProgramOutcome outcome = run(terminal);
      if (at == kKeys.size()) {  // the run was over before the stop came
        EXPECT_EQ(outcome.exit_status, 0);
      } else {
        EXPECT_EQ(outcome.exit_status, stop.status);
        EXPECT_EQ(outcome.reraise_signal, stop.signal);
      }
      EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), at < kKeysBeforeSave ? kLedger : kPosted);
    }
  }
}

// `levels` levels of eight firms below "S", every firm of a level owing every
// firm of the next: 8^levels chains.
std::string layered_ledger(int levels) {
  std::string ledger;
  auto level_name = [](int level, int i) {
    std::string name = "L";
    name += std::to_string(level);
    name += '_';
    name += std::to_string(i);
    return level == 0 ? std::string("S") : name;
  };
  for (int level = 0; level < levels; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 8); ++from)
      for (int to = 0; to < 8; ++to)
        ledger += "db_dan(\"" + level_name(level, from) + "\",5,\"" + level_name(level + 1, to) +
                  "\")\r\n";
  return ledger;
}

TEST_F(StopTest, DuringALongSearch) {
  // 8^6 chains on one thread, 8^8 on four, so the search polls many times.
  // The inputs and their outputs poll a dozen times or more; on four threads
  // the search polls only every 15 ms, while it waits.
  const struct {
    std::size_t threads;
    int levels;
    int polls;
  } searches[] = {{1, 6, 60}, {4, 8, 16}};
  for (const auto& search : searches) {
    SCOPED_TRACE(std::to_string(search.threads) + " threads");
    const std::string ledger = layered_ledger(search.levels);
    testing::ScratchDir::write_file("db.txt", ledger);
    for (const int signal : {0, SIGTERM}) {
      testing::HeadlessTerminal terminal;
      terminal.type("S\r5\r");
      terminal.push_byte('k');
      terminal.stop_after_polls(search.polls, signal);
      const app::ProgramOutcome outcome = run(terminal, search.threads);
      EXPECT_EQ(outcome.exit_status, signal == 0 ? 0 : 128 + signal);
      EXPECT_EQ(terminal.key_waits(), 4);  // the two inputs' keys; no chain was listed
      EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), ledger);
    }
  }
}

}  // namespace
}  // namespace zachet::dialogue
