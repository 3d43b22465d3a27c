/*
 * Runs the fix command in-process on a db.txt in a scratch directory and checks its exit status,
 * its error text and the bytes left on disk. A Windows-1251 ledger is written first, then the
 * command runs over system calls that let a test change the file in mid-save. The last test uses
 * the plain POSIX calls on a path that cannot be read as a file.
 */
#include "cli/fix_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/captured_command.h"
#include "support/change_during_save.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

testing::CommandResult fix(files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  return testing::run_captured(
      [&](int out, std::FILE* err) { return run_fix(FixArguments{}, files, out, err); });
}

// Windows-1251: Альфа owes Бета 5.
const std::string kForeign = "db_dan(\"\xC0\xEB\xFC\xF4\xE0\",5,\"\xC1\xE5\xF2\xE0\")\r\n";
// The line of kForeign with both names in CP866; the amount, the quotes and the CRLF end stay byte
// for byte.
const std::string kFixed = "db_dan(\"\x80\xAB\xEC\xE4\xA0\",5,\"\x81\xA5\xE2\xA0\")\r\n";
const std::string kOther = "db_dan(\"Other\",2,\"Program\")\r\n";

// fix replaces the ledger through the guarded save, so only the file it
// read: what another program wrote meanwhile stays, and so does a ledger
// that was removed.
TEST(FixCommand, OnlyTheLedgerAsItWasReadIsReplaced) {
  const struct {
    const char* what;
    bool change;
    int status;
    std::string ledger;
  } cases[] = {
      {"fixed", false, 0, kFixed},
      {"changed since it was read", true, 2003 % 256, kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    ScratchDir::write_file("db.txt", kForeign);
    // The callback runs in both cases but writes only when c.change is set, so both go through the
    // same calls.
    testing::ChangeDuringSave calls([&] {
      if (c.change) ScratchDir::write_file("db.txt", kOther);
    });
    const testing::CommandResult result = fix(calls);
    // An exit status keeps eight bits, so error 2003 arrives as 2003 % 256 = 211.
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.status == 0 ? ""
                                        : "zachet: db.txt: error 2003: Ledger changed by "
                                          "another program since it was read\n");
    EXPECT_EQ(ScratchDir::read_file("db.txt"), c.ledger);
  }
}

TEST(FixCommand, NoRegularFileIsRead) {
  const ScratchDir dir;
  std::filesystem::create_directory("db.txt");
  files::PosixSystemCalls calls;
  const testing::CommandResult result = fix(calls);
  // Error 1027 cut to eight bits: 1027 - 4 * 256 = 3.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            "zachet: db.txt: error 1027: File cannot be opened or created: Is a directory "
            "(use -f FILE for another ledger)\n");
}

}  // namespace
}  // namespace zachet::cli
