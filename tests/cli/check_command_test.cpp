/*
 * Runs run_ledger_check on small ledgers and compares the report, the error text and the exit
 * status. The check helper catches both outputs and passes the system calls through, so a test can
 * make a read or a write fail. The statuses expected here are 0 for a ledger the dialogue can load
 * and save, 6 for errors or, when strict, warnings, 3 for a file that cannot be read and 74 for a
 * report that cannot be written.
 */
#include "cli/check_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "ledger/fact_line.h"
#include "support/captured_command.h"
#include "support/console_fixture.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::cp;
using testing::ScratchDir;

using CheckResult = testing::CommandResult;

// As the command line's default: at most 100 errors.
CheckResult check(const char* path, bool strict, files::SystemCalls& calls,
                  std::size_t max_errors = 100) {
  files::FileLayer files(calls, nullptr);
  // The command writes its report to a descriptor and its failures to a stream; what the lambda
  // returns becomes the status.
  return testing::run_captured([&](int out, std::FILE* err) {
    return run_ledger_check(path, strict, max_errors, files, out, err);
  });
}

class LedgerCheckCommand : public ::testing::Test {
 protected:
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
            "blank line: the dialogue stops at it; zachet fix takes it away)\n"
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
  // Owing oneself is a warning, so the same ledger gives 0 here and 6 when strict.
  const CheckResult plain = check("db.txt", false, calls_);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out,
            "db.txt:1:15: warning: \"A\" owes itself\n"
            "db.txt: 1 debt, 1 firm, 0 zero debts; 0 errors, 1 warning: the dialogue loads it\n");
  EXPECT_EQ(check("db.txt", true, calls_).status, 6);

  // With no warning to count, strict leaves the status at 0.
  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  EXPECT_EQ(check("db.txt", true, calls_).status, 0);
}

TEST_F(LedgerCheckCommand, NamesTheEncodingAndTheFixCommand) {
  const std::string kLine = "db_dan(\"\xC0\xEB\xFC\xF4\xE0\",5,\"\xC1\xE5\xF2\xE0\")\r\n";  // 1251
  // The first report line must end in a command that can be pasted into a shell: -f is left out
  // for the default db.txt, a name with a blank is quoted, and when two encodings fit, --from is
  // offered for both.
  const struct {
    std::string file;
    std::string bytes;
    std::string warning;
  } cases[] = {
      {"my ledger.txt", "db_dan(\"Альфа\",5,\"Бета\")\r\n",
       "my ledger.txt:1:9: warning: the names look like UTF-8, not code page 866, and match "
       "nothing typed in the dialogue; convert with: zachet fix -f 'my ledger.txt'\n"},
      {"db.txt", kLine,
       "db.txt:1:9: warning: the names look like Windows-1251, not code page 866, and match "
       "nothing typed in the dialogue; convert with: zachet fix\n"},
      {"k.txt", "db_dan(\"\xE1\xCC\xD8\xC6\xC1\",5,\"\xE2\xC5\xD4\xC1\")\n",  // KOI8-R
       "k.txt:1:9: warning: the names look like KOI8-R, not code page 866, and match nothing "
       "typed in the dialogue; convert with: zachet fix -f k.txt\n"},
      // АЛЬФА in capitals: Windows-1251, or юлэтю in KOI8-R.
      {"caps.txt", "db_dan(\"\xC0\xCB\xDC\xD4\xC0\",5,\"B\")\r\n",
       "caps.txt:1:9: warning: the names look like Windows-1251 or KOI8-R, not code page 866, "
       "and match nothing typed in the dialogue; convert with: zachet fix -f caps.txt --from "
       "windows-1251, or with --from koi8-r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir::write_file(c.file.c_str(), c.bytes);
    const CheckResult result = check(c.file.c_str(), false, calls_);
    // If no line end were found, npos + 1 would wrap to 0 and the comparison would see an empty
    // line.
    ASSERT_NE(result.out.find('\n'), std::string::npos);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.warning);
    EXPECT_EQ(result.status, 0);  // the dialogue loads it, to no use
  }
}

TEST_F(LedgerCheckCommand, AFileThatCannotBeReadIsARunTimeError) {
  // Nothing has written db.txt yet. Status 3 is 1027 % 256, the low eight bits of the error
  // number.
  const CheckResult missing = check("db.txt", false, calls_);
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "zachet: db.txt: error 1027: File cannot be opened or created: No such file or "
            "directory (use -f FILE for another ledger)\n");

  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  testing::FaultSystemCalls faulty;
  // The file opens, and the read fails: the report keeps error 1027 and only the reason after it
  // changes.
  faulty.add_fault({"read", 1, EIO});
  const CheckResult unreadable = check("db.txt", false, faulty);
  EXPECT_EQ(unreadable.status, 3);
  EXPECT_EQ(unreadable.err,
            "zachet: db.txt: error 1027: File cannot be opened or created: Input/output error "
            "(use -f FILE for another ledger)\n");
}

TEST_F(LedgerCheckCommand, AFailedWriteIsStatus74) {
  ScratchDir::write_file("db.txt", "bad\r\n");
  testing::FaultSystemCalls faulty;
  faulty.add_fault({"write", 1, ENOSPC});
  // The bad line alone would give 6; the failed write wins, since the report never got out.
  const CheckResult result = check("db.txt", false, faulty);
  EXPECT_EQ(result.status, 74);
  EXPECT_EQ(result.err, "zachet: standard output: No space left on device\n");
}

// Only a regular file is read: a device may never end (/dev/urandom had
// given gigabytes of error lines), and a FIFO or a directory is no ledger.
TEST_F(LedgerCheckCommand, WhatIsNoRegularFileIsRefusedAtOnce) {
  // A blocking open of a FIFO for reading waits for a writer, and none ever comes here, so a check
  // made after such an open would hang the test.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ASSERT_EQ(::mkdir("folder", 0700), 0);
  // A folder says why; a device or a FIFO has no errno of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/zero", ""}, {"/dev/urandom", ""},           {"/dev/null", ""},
      {"fifo", ""},      {"folder", ": Is a directory"},
  };
  // /dev/null is refused too, though a read of it ends at once: it would otherwise pass for an
  // empty ledger.
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    const CheckResult result = check(path, false, calls_);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("zachet: ") + path +
                              ": error 1027: File cannot be opened or created" + reason + "\n");
  }
}

// A line the dialogue loads, but that its save would write longer than the
// loader takes: with LF alone, the CR of CR LF is the byte too many.
TEST_F(LedgerCheckCommand, ALineNoSaveCanWriteIsAnErrorNamingTheLimit) {
  // The text around the x's takes 17 bytes, 14 before them and 3 after with the LF, so the line
  // fills the buffer size exactly: 43,800 bytes. Written with CR LF it is 43,801.
  const std::string longest_with_lf =
      "db_dan(\"A\",5,\"" + std::string(ledger::kLineBufferSize - 17, 'x') + "\")\n";
  // The report below spells these numbers out, so a changed kLineBufferSize stops the test here
  // and not in a long text comparison.
  ASSERT_EQ(longest_with_lf.size(), 43'800U);
  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\n" + longest_with_lf);
  const CheckResult result = check("db.txt", false, calls_);
  EXPECT_EQ(result.out,
            "db.txt:2:1: error 2001: Write to a file failed (the dialogue loads this line, but a "
            "save writes it, its CR LF included, as 43,801 bytes, more than the 43,800 a line may "
            "have: every save of the ledger stops at it)\n"
            "db.txt: 2 debts, 3 firms, 0 zero debts; 1 error, 0 warnings: the dialogue loads it, "
            "but every save stops at line 2\n");
  EXPECT_EQ(result.status, 6);

  // A line the load stops at first is what the summary names.
  ScratchDir::write_file("db.txt", longest_with_lf + "bad\n");
  const CheckResult both = check("db.txt", false, calls_);
  EXPECT_EQ(both.status, 6);
  EXPECT_TRUE(both.out.ends_with("2 errors, 0 warnings: the dialogue stops at line 2\n"))
      << both.out;
}

// Lines 1, 3, 4 and 6 are bad; the last has no line end.
TEST_F(LedgerCheckCommand, StopsAfterTheMostErrorsAskedForAndCountsTheLinesLeft) {
  ScratchDir::write_file("db.txt",
                         "bad\n"
                         "db_dan(\"A\",5,\"B\")\n"
                         "bad\n"
                         "bad\n"
                         "db_dan(\"B\",5,\"C\")\n"
                         "bad");
  const auto error = [](int line) {
    return "db.txt:" + std::to_string(line) +
           ":1: error 1107: Text before the first ( , ) or ] is not db_dan\n";
  };
  const struct {
    std::size_t max_errors;
    std::string out;
  } cases[] = {
      {1, error(1) +
              "db.txt: stopped after 1 error, at line 1: 5 lines after it not read (--max-errors 0 "
              "checks them all)\n"
              "db.txt: 0 debts, 0 firms, 0 zero debts; 1 error, 0 warnings: the dialogue stops at "
              "line 1\n"},
      {3,
       error(1) + error(3) + error(4) +
           "db.txt: stopped after 3 errors, at line 4: 2 lines after it not read (--max-errors 0 "
           "checks them all)\n"
           "db.txt: 1 debt, 2 firms, 0 zero debts; 3 errors, 0 warnings: the dialogue stops at "
           "line 1\n"},
      // The fourth error is on the last line: nothing is left unread.
      {4, error(1) + error(3) + error(4) + error(6) +
              "db.txt: 2 debts, 3 firms, 0 zero debts; 4 errors, 0 warnings: the dialogue stops at "
              "line 1\n"},
      {0, error(1) + error(3) + error(4) + error(6) +
              "db.txt: 2 debts, 3 firms, 0 zero debts; 4 errors, 0 warnings: the dialogue stops at "
              "line 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_errors);
    const CheckResult result = check("db.txt", false, calls_, c.max_errors);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 6);
  }
}

// The default limit, on a large file of errors read in many blocks.
TEST_F(LedgerCheckCommand, AHundredErrorsByDefault) {
  std::string lines;
  for (int i = 0; i < 100'000; ++i) lines += "garbage\r\n";
  ScratchDir::write_file("db.txt", lines);
  const CheckResult result = check("db.txt", false, calls_);
  // 100 error lines, the line that says the check stopped, and the summary. The lines left are
  // 100,000 - 100 = 99,900, so the rest of the file is still scanned to count them.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 102);
  EXPECT_NE(result.out.find("db.txt: stopped after 100 errors, at line 100: 99900 lines after it "
                            "not read (--max-errors 0 checks them all)\n"),
            std::string::npos)
      << result.out.substr(result.out.size() - 300);
  EXPECT_EQ(result.status, 6);
}

}  // namespace
}  // namespace zachet::cli
