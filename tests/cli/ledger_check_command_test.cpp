/*
 * Runs the ledger check on small files and compares its output, error text and exit status. Each
 * test writes a ledger, passes its name through check() and reads back a CheckResult. The system
 * calls are a parameter, so the same path runs on the real ones or on ones that fail at a chosen
 * read or write. The statuses told apart are 0, 3 for a ledger that cannot be read, 6 for problems
 * found and 74 for output that cannot be written.
 */
#include "cli/ledger_check_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/captured_command.h"
#include "support/console_fixture.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::cp;
using testing::ScratchDir;

using CheckResult = testing::CommandResult;

CheckResult check(const char* path, bool strict, files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  return testing::run_captured(
      [&](int out, std::FILE* err) { return run_ledger_check(path, strict, files, out, err); });
}

class LedgerCheckCommand : public ::testing::Test {
 protected:
  // The tests use relative names and do not touch this member. One of them needs db.txt to be
  // absent although others write it, so each test must start in an empty directory.
  ScratchDir dir_;
  files::PosixSystemCalls calls_;
};

TEST_F(LedgerCheckCommand, ErrorsThenWarningsThenTheSummary) {
  const std::string ledger =
      cp("db_dan(\"Альфа\",500,\"Бета\")\r\n"
         "db_dan(\"Бета\",5 ,\"Гамма\")\r\n"
         "\r\n"
         "db_dan(\"альфа \",0,\"Бета\") % paid\r\n"
         "db_dan(\"Бета\",20,\"Бета\")\r\n"
         "db_dan(\"Альфа\",500,\"Бета\")\r\n");
  ScratchDir::write_file("ledger.txt", ledger);
  const CheckResult result = check("ledger.txt", false, calls_);
  EXPECT_EQ(result.out,
            "ledger.txt:2:16: error 1109: Missing , or ), or the closing quote of a name\n"
            "ledger.txt:3:1: error 1107: Text before the first ( , ) or ] is not db_dan (a "
            "blank line: the dialogue stops at it)\n"
            "ledger.txt:4:9: warning: \"альфа \" differs from \"Альфа\" of line 1 only in "
            "letter case, ё/е or blanks at the ends\n"
            "ledger.txt:4:27: warning: text after \")\" is no part of the debt: no search sees "
            "it; a save keeps it\n"
            "ledger.txt:5:19: warning: \"Бета\" owes itself\n"
            "ledger.txt:6:1: warning: the same debt as line 1\n"
            "ledger.txt: 4 debts, 3 firms, 1 zero debt; 2 errors, 4 warnings: the dialogue "
            "stops at line 2\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(ScratchDir::read_file("ledger.txt"), ledger);  // never written
}

TEST_F(LedgerCheckCommand, WarningsCountOnlyWhenStrict) {
  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"A\")\r\n");
  const CheckResult plain = check("db.txt", false, calls_);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out,
            "db.txt:1:15: warning: \"A\" owes itself\n"
            "db.txt: 1 debt, 1 firm, 0 zero debts; 0 errors, 1 warning: the dialogue loads it\n");
  // The same warning that left the status at 0 now makes it 6; the next ledger has none, and
  // strict alone does not fail it.
  EXPECT_EQ(check("db.txt", true, calls_).status, 6);

  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  EXPECT_EQ(check("db.txt", true, calls_).status, 0);
}

TEST_F(LedgerCheckCommand, NamesTheIconvCommandForAnotherEncoding) {
  // Written without cp(), so the names reach the file in UTF-8. The blank in the file name makes
  // the suggested command need its quotes.
  ScratchDir::write_file("my ledger.txt", "db_dan(\"Альфа\",5,\"Бета\")\r\n");
  const CheckResult result = check("my ledger.txt", false, calls_);
  EXPECT_EQ(result.out,
            "my ledger.txt:1:9: warning: the names look like UTF-8, not code page 866, and "
            "match nothing typed in the dialogue; convert with: iconv -f UTF-8 -t CP866 'my "
            "ledger.txt' > 'my ledger.txt.cp866'\n"
            "my ledger.txt: 1 debt, 2 firms, 0 zero debts; 0 errors, 1 warning: the dialogue "
            "loads it\n");
  EXPECT_EQ(result.status, 0);
}

TEST_F(LedgerCheckCommand, AFileThatCannotBeReadIsARunTimeError) {
  const CheckResult missing = check("db.txt", false, calls_);
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "zachet: db.txt: error 1027: File cannot be opened or created\n");

  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  testing::FaultSystemCalls faulty;
  // The file exists this time and the read fails, yet the status and message are those of a
  // missing file.
  faulty.add_fault({"read", 1, EIO});
  const CheckResult unreadable = check("db.txt", false, faulty);
  EXPECT_EQ(unreadable.status, 3);
  EXPECT_EQ(unreadable.err, "zachet: db.txt: error 1027: File cannot be opened or created\n");
}

TEST_F(LedgerCheckCommand, AFailedWriteIsStatus74) {
  // This line is no debt, which would give 6; the failed write decides the status instead.
  ScratchDir::write_file("db.txt", "bad\r\n");
  testing::FaultSystemCalls faulty;
  faulty.add_fault({"write", 1, ENOSPC});
  const CheckResult result = check("db.txt", false, faulty);
  EXPECT_EQ(result.status, 74);
  EXPECT_EQ(result.err, "zachet: standard output: No space left on device\n");
}

// A device that never ends: the check stops where the load would.
TEST_F(LedgerCheckCommand, AnEndlessDeviceEndsAtItsFirstLongLine) {
  const CheckResult result = check("/dev/zero", false, calls_);
  EXPECT_EQ(result.status, 6);
  // Column 43801 is the first byte past the 43,800 a line may have. What follows the first line is
  // not compared.
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            "/dev/zero:1:43801: error 1003: Working memory exhausted, or a line of the ledger is "
            "too long (the line, its line end included, is longer than 43,800 bytes)");
}

}  // namespace
}  // namespace zachet::cli
