/*
 * Runs the import command in-process, turning debts.csv into db.txt, and checks what becomes of a
 * ledger that is already there. The fixture puts a small sheet into a scratch directory, and each
 * test sets up the ledger and chooses the system calls: plain ones, ones that change the file
 * during the save, or ones that log their names. The tests then compare the status, the messages
 * and the ledger's bytes, and the last one reads the journal that the import leaves beside the
 * ledger.
 */
#include "cli/import_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "support/captured_command.h"
#include "support/change_during_save.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

using ImportResult = testing::CommandResult;

// The file names are fixed, so a test controls the import only through the files it writes, the
// replace flag and the system calls it passes.
ImportResult import(bool replace, files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  return testing::run_captured([&](int out, std::FILE* err) {
    return run_import("db.txt", "debts.csv", sheets::SheetReading{}, replace, files, out, err);
  });
}

using ChangeWhileSaving = testing::ChangeDuringSave;

const std::string kSheet = "debtor,amount,creditor\r\n\"A\",5,\"B\"\r\n";
const std::string kImported = "db_dan(\"A\",5,\"B\")\r\n";
const std::string kBeforeImport = "db_dan(\"X\",1,\"Y\")\r\n";
const std::string kWrittenMeanwhile = "db_dan(\"Other\",2,\"Program\")\r\n";

// Google Test builds a new fixture for each test, so dir_ exists before SetUp writes the sheet,
// and no test sees another's files. A test that runs several cases shares one directory among them
// and has to clear it itself.
class ImportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ScratchDir::write_file("debts.csv", kSheet); }
  ScratchDir dir_;
  files::PosixSystemCalls calls_;
};

// The import replaces only the ledger it found: the one it read with
// --replace, or none at all; what another program put there meanwhile stays.
TEST_F(ImportCommandTest, OnlyTheLedgerAsItWasFoundIsReplaced) {
  const struct {
    const char* what;
    bool there;  // a ledger before the import
    bool change;
    int status;
    std::string ledger;  // after
  } cases[] = {
      {"replaced", true, false, 0, kImported},
      {"changed since it was read", true, true, 2003 % 256, kWrittenMeanwhile},
      {"made", false, false, 0, kImported},
      {"made by another program meanwhile", false, true, 2003 % 256, kWrittenMeanwhile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture's directory, and the ledger of the one before would make a
    // "made" case find a file. Removing a file that is not there is no error.
    std::filesystem::remove("db.txt");
    if (c.there) ScratchDir::write_file("db.txt", kBeforeImport);
    ChangeWhileSaving calls([&] {
      if (c.change) ScratchDir::write_file("db.txt", kWrittenMeanwhile);
    });
    // Replace is given exactly when a ledger was there, so no case is refused for lacking the flag
    // and a failure can only come from the save.
    const ImportResult result = import(c.there, calls);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.status == 0 ? ""
                                        : "zachet: db.txt: error 2003: Ledger changed by "
                                          "another program since it was read\n");
    EXPECT_EQ(ScratchDir::read_file("db.txt"), c.ledger);
    // Whether the save succeeds or is refused, no temporary file may stay behind. The lock and the
    // journal may, being left from this case or an earlier one.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_TRUE(entry.path().filename() == "db.txt" || entry.path().filename() == "debts.csv" ||
                  entry.path().filename() == ".db.txt.lock" ||
                  entry.path().filename() == "db.txt.journal" ||
                  entry.path().filename() == "db.txt.journal.d")
          << entry.path();
  }
}

TEST_F(ImportCommandTest, AnExistingLedgerNeedsReplaceAndIsNotEvenReadWithout) {
  ScratchDir::write_file("db.txt", "");  // an empty ledger is a ledger all the same
  // No fault is set; the class serves here for its log of the calls made.
  testing::FaultSystemCalls calls;
  const ImportResult result = import(false, calls);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "zachet: db.txt exists; import replaces a ledger only with --replace; nothing was "
            "written\n");
  EXPECT_EQ(ScratchDir::read_file("db.txt"), "");
  // The log covers the whole run, so this holds for the sheet too: the refusal comes before
  // debts.csv is opened.
  for (const std::string& call : calls.log())
    EXPECT_TRUE(call != "open" && call != "openat" && call != "read") << call;
}

TEST_F(ImportCommandTest, ALedgerThatDoesNotLoadIsNotReplaced) {
  // The space between 5 and the comma is what breaks the line.
  const std::string broken = "db_dan(\"A\",5 ,\"B\")\r\n";
  ScratchDir::write_file("db.txt", broken);
  const ImportResult result = import(true, calls_);
  // 1109 - 4 * 256 = 85. Even with replace given, the old ledger is loaded first, and its error
  // ends the import before anything is written.
  EXPECT_EQ(result.status, 1109 % 256);
  EXPECT_EQ(result.err,
            "zachet: db.txt:1: error 1109: Missing , or ), or the closing quote of a name\n");
  EXPECT_EQ(ScratchDir::read_file("db.txt"), broken);
}

// The journal's record names the lines that differ, by their firms' names
// whatever numbers the two ledgers gave them.
// Firms renumbered, and firms that keep their numbers but for one.
TEST_F(ImportCommandTest, TheRecordNamesTheLinesThatDiffer) {
  const struct {
    std::string ledger, sheet, changes;
  } cases[] = {
      {"db_dan(\"X\",1,\"Y\")\r\ndb_dan(\"A\",5,\"B\")\r\n"
       "db_dan(\"C\",1,\"D\")\r\ndb_dan(\"E\",2,\"F\")\r\n"
       "db_dan(\"G\",3,\"H\")\r\n",
       "debtor,amount,creditor\r\nA,1,B\r\nA,5,B\r\nC,9,D\r\nX,2,F\r\n",
       R"({"line_before":1,"line_after":null,"debtor":"X","creditor":"Y","old":1,"new":null},)"
       R"({"line_before":null,"line_after":1,"debtor":"A","creditor":"B","old":null,"new":1},)"
       R"({"line_before":3,"line_after":3,"debtor":"C","creditor":"D","old":1,"new":9},)"
       R"({"line_before":4,"line_after":null,"debtor":"E","creditor":"F","old":2,"new":null},)"
       R"({"line_before":null,"line_after":4,"debtor":"X","creditor":"F","old":null,"new":2},)"
       R"({"line_before":5,"line_after":null,"debtor":"G","creditor":"H","old":3,"new":null})"},
      {"db_dan(\"A\",1,\"B\")\r\ndb_dan(\"C\",2,\"D\")\r\ndb_dan(\"E\",3,\"F\")\r\n",
       "debtor,amount,creditor\r\nA,1,B\r\nC,2,Q\r\nE,4,F\r\n",
       R"({"line_before":2,"line_after":null,"debtor":"C","creditor":"D","old":2,"new":null},)"
       R"({"line_before":null,"line_after":2,"debtor":"C","creditor":"Q","old":null,"new":2},)"
       R"({"line_before":3,"line_after":3,"debtor":"E","creditor":"F","old":3,"new":4})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    // The comparison below runs to the end of the journal, so a record kept from the previous case
    // would make it fail.
    std::filesystem::remove("db.txt.journal");
    std::filesystem::remove_all("db.txt.journal.d");
    ScratchDir::write_file("db.txt", c.ledger);
    ScratchDir::write_file("debts.csv", c.sheet);
    ASSERT_EQ(import(true, calls_).status, 0);
    const std::string journal = ScratchDir::read_file("db.txt.journal");
    // The text from the first "changes" to the end must be this one list and the close of its
    // record, which also shows that the import wrote a single record.
    EXPECT_EQ(journal.substr(journal.find(R"("changes":)")), R"("changes":[)" + c.changes + "]}\n");
  }
}

}  // namespace
}  // namespace zachet::cli
