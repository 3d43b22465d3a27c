// clear --post saves only the ledger it read: another program's change,
// after the load or while the save writes, stops it with 2003, nothing
// printed and every file as the other program left it.
#include "cli/clear_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "support/captured_command.h"
#include "support/change_during_save.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const std::string kCycle = "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"B\",3,\"A\")\r\n";

using ChangeAt = testing::ChangeDuringSave;

using ClearResult = testing::CommandResult;

ClearResult clear_and_post(files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  return testing::run_captured(
      [&](int out, std::FILE* err) { return run_clear_command("db.txt", true, files, out, err); });
}

// Every file of the folder but the ledger's lock file, which stays.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != ".db.txt.lock") all[name] = ScratchDir::read_file(entry.path());
  }
  return all;
}

TEST(ClearCommand, PostRefusesALedgerChangedSinceItWasRead) {
  {
    SCOPED_TRACE("unchanged");
    const ScratchDir dir;
    ScratchDir::write_file("db.txt", kCycle);
    ChangeAt calls("fsync", {});
    const ClearResult result = clear_and_post(calls);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScratchDir::read_file("db.txt"),
              "db_dan(\"A\",2,\"B\")\r\ndb_dan(\"B\",0,\"A\")\r\n");
  }
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a debt appended",
       [] {
         std::ofstream("db.txt", std::ios::app | std::ios::binary) << "db_dan(\"C\",7,\"A\")\r\n";
       }},
      {"replaced by a rename",
       [] {
         ScratchDir::write_file("new.txt", kCycle);
         fs::rename("new.txt", "db.txt");
       }},
  };
  for (const char* moment : {"open_tmpfile", "fsync"}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.what) + " at " + moment);
      const ScratchDir dir;
      ScratchDir::write_file("db.txt", kCycle);
      std::map<std::string, std::string> before;
      ChangeAt calls(moment, [&] {
        c.change();
        before = snapshot();
      });
      const ClearResult result = clear_and_post(calls);
      EXPECT_EQ(result.status, 2003 % 256);
      EXPECT_EQ(result.out, "");  // no report of cancellations that were not made
      EXPECT_EQ(
          result.err,
          "zachet: db.txt: error 2003: Ledger changed by another program since it was read\n");
      ASSERT_FALSE(before.empty()) << "the change was never made";
      EXPECT_EQ(snapshot(), before);
    }
  }
}

}  // namespace
}  // namespace zachet::cli
