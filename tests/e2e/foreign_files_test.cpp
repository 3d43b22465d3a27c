// Files other programs write, through the built program: ledgers a
// Windows editor saved, through check, fix --dry-run, fix and list; sheets
// a Russian spreadsheet saved, through import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "support/foreign_text.h"

namespace zachet::e2e {
namespace {

using zachet::testing::encoded;

// What list prints for Альфа and 1000 once the ledger is readable: a chain's number, its sum, then
// the firms from the last creditor back to the debtor asked about. The text is UTF-8 although the
// ledger it comes from is in code page 866.
const std::string kWindowsLedgerChains =
    "1\t50\tФобос\tДельта\tКосмос\tАльфа\n"
    "2\t100\tЭпсилон\tБета\tАльфа\n"
    "3\t50\tФобос\tДельта\tБета\tАльфа\n";

// Makes the LF form of a ledger that has CR LF. It works on bytes after the encoding is done,
// which holds because no letter in UTF-8, Windows-1251 or KOI8-R contains the byte 0D.
std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

class ForeignFiles : public CommandFolderTest {};

// Each case takes one ledger through a fixed order of commands: check, list, fix --dry-run, fix,
// list, fix. The order matters, since db.txt carries the state from one command to the next: the
// steps before the real fix must leave the bytes alone, and the steps after it depend on what it
// wrote.
TEST_F(ForeignFiles, ALedgerFromAWindowsEditorIsFixedAndThenLoads) {
  const std::string sample = sample_ledger();  // code page 866, CR LF
  // The third argument is the encoding the bytes are in now. Calls that leave it out start from
  // the literals of this file instead.
  const std::string utf8 = encoded(sample, "UTF-8", "CP866");
  const std::string fix_says_utf8 =
      "db.txt: UTF-8 (guessed), 8 debts, kept in their order\n"
      "db.txt: the names are written in code page 866\n";
  // Column 9 is the first byte of the first name: db_dan(" takes up columns 1 to 8.
  const std::string warning_of = "db.txt:1:9: warning: the names look like ";
  const std::string convert =
      ", not code page 866, and match nothing typed in the dialogue; convert with: zachet fix\n";
  const struct {
    const char* what;
    std::string file;
    // A wrong encoding is only a warning and leaves the status 0, because such a ledger still
    // loads. A blank line or a byte-order mark stops the load with error 1107, and check then ends
    // with 6.
    int check_status;
    std::string check_first_line;  // the line that names what is wrong
    std::string fix_report;        // --dry-run's, without its last line
    // Two kinds of failure: a ledger that loads but has no firm under the typed name, and one that
    // does not load, where list gives the error without check's column and explanation.
    std::string list_err;          // list's before the fix
  } cases[] = {
      {"UTF-8, CR LF", utf8, 0, warning_of + "UTF-8" + convert,
       fix_says_utf8 + "db.txt: line ends: CR LF, as before\n",
       "zachet: no firm named \"Альфа\" in db.txt; the ledger looks like UTF-8: run zachet fix\n"},
      {"UTF-8, LF", without_cr(utf8), 0, warning_of + "UTF-8" + convert,
       fix_says_utf8 + "db.txt: line ends: 8 lines now end in CR LF\n",
       "zachet: no firm named \"Альфа\" in db.txt; the ledger looks like UTF-8: run zachet fix\n"},
      {"UTF-8 with a byte-order mark and a blank line at the end", "\xEF\xBB\xBF" + utf8 + "\r\n",
       6,
       "db.txt:1:1: error 1107: Text before the first ( , ) or ] is not db_dan (the file begins "
       "with a UTF-8 byte-order mark, EF BB BF: the dialogue stops at it; zachet fix takes it "
       "away)\n",
       "db.txt: UTF-8 (guessed), 8 debts, kept in their order\n"
       "db.txt: the UTF-8 byte-order mark is taken away\n"
       "db.txt: 1 blank line is taken away\n"
       "db.txt: the names are written in code page 866\n"
       "db.txt: line ends: CR LF, as before\n",
       "zachet: db.txt:1: error 1107: Text before the first ( , ) or ] is not db_dan\n"},
      {"Windows-1251, CR LF", encoded(sample, "CP1251", "CP866"), 0,
       warning_of + "Windows-1251" + convert,
       "db.txt: Windows-1251 (guessed), 8 debts, kept in their order\n"
       "db.txt: the names are written in code page 866\n"
       "db.txt: line ends: CR LF, as before\n",
       "zachet: no firm named \"Альфа\" in db.txt; the ledger looks like Windows-1251: run zachet "
       "fix\n"},
      {"KOI8-R, LF", without_cr(encoded(sample, "KOI8-R", "CP866")), 0,
       warning_of + "KOI8-R" + convert,
       "db.txt: KOI8-R (guessed), 8 debts, kept in their order\n"
       "db.txt: the names are written in code page 866\n"
       "db.txt: line ends: 8 lines now end in CR LF\n",
       "zachet: no firm named \"Альфа\" in db.txt; the ledger looks like KOI8-R: run zachet fix\n"},
      {"code page 866 with a blank line and a Ctrl-Z at the end", sample + "\r\n\x1A", 6,
       "db.txt:9:1: error 1107: Text before the first ( , ) or ] is not db_dan (a blank line: "
       "the dialogue stops at it; zachet fix takes it away)\n",
       "db.txt: CP866 (guessed), 8 debts, kept in their order\n"
       "db.txt: 1 blank line is taken away\n"
       "db.txt: the Ctrl-Z at the end is taken away\n"
       "db.txt: line ends: CR LF, as before\n",
       "zachet: db.txt:9: error 1107: Text before the first ( , ) or ] is not db_dan\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("db.txt", c.file);
    const ProcessResult check = run({"check"});
    EXPECT_EQ(check.status, c.check_status);
    // The + 1 keeps the newline in the comparison. Were there no newline at all, npos + 1 would
    // wrap to 0 and the empty string would fail against the expected line.
    EXPECT_EQ(check.out.substr(0, check.out.find('\n') + 1), c.check_first_line);
    const ProcessResult before = run({"list", "Альфа", "1000"});
    EXPECT_NE(before.status, 0);
    EXPECT_EQ(before.err, c.list_err);

    const ProcessResult dry = run({"fix", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, c.fix_report + "db.txt: dry run: nothing was written\n");
    EXPECT_EQ(read("db.txt"), c.file);

    const ProcessResult fixed = run({"fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.out, c.fix_report + "db.txt: written\n");
    // All the cases were derived from sample, so one comparison shows that the encoding, the line
    // ends, the byte-order mark, the blank line and the Ctrl-Z are all put right.
    EXPECT_EQ(read("db.txt"), sample);  // every debt in its order, in code page 866
    const ProcessResult after = run({"list", "Альфа", "1000"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, kWindowsLedgerChains);
    // Fixed once, it stays as it is.
    EXPECT_EQ(run({"fix"}).out,
              "db.txt: CP866 (guessed), 8 debts, kept in their order\n"
              "db.txt: it loads as it is: nothing to change\n");
  }
}

// Names this short give little to guess an encoding from, so these ledgers probe for false alarms:
// check must not warn, and fix must find nothing to change.
TEST_F(ForeignFiles, ShortCodePage866LedgersStayUnchanged) {
  // In code page 866 "сап" is the bytes E1 A0 AF and "рог" is E0 AE A3. Each is also one valid
  // three-byte UTF-8 character, so being well-formed UTF-8 is not enough to call a ledger UTF-8.
  // The last ledger is plain ASCII, the same in every encoding tried here.
  const std::string ledgers[] = {
      encoded("db_dan(\"АЛЬФА\",5,\"БЕТА\")\r\ndb_dan(\"БЕТА\",5,\"ВЕГА\")\r\n"
              "db_dan(\"ВЕГА\",5,\"АЛЬФА\")\r\n",
              "CP866"),
      encoded("db_dan(\"Ромашка\",5,\"A\")\r\n", "CP866"),
      encoded("db_dan(\"сап\",5,\"рог\")\r\n", "CP866"),  // well-formed UTF-8, by chance
      "db_dan(\"A\",5,\"B\")\r\n",
  };
  for (const std::string& ledger : ledgers) {
    SCOPED_TRACE(ledger);
    write("db.txt", ledger);
    const ProcessResult check = run({"check"});
    EXPECT_EQ(check.out.find("warning:"), std::string::npos) << check.out;
    const ProcessResult fixed = run({"fix"});
    EXPECT_EQ(fixed.status, 0);
    EXPECT_NE(fixed.out.find("it loads as it is: nothing to change"), std::string::npos)
        << fixed.out;
    EXPECT_EQ(read("db.txt"), ledger);
  }
}

// Runs fix twice on one ledger: a plain run that must refuse and leave the file as it was, then
// --replace, which works on those same bytes.
TEST_F(ForeignFiles, ACharacterCodePage866LacksIsNamedOrWrittenPlain) {
  const std::string ledger =
      "db_dan(\"Альфа\",5,\"Бета\")\r\n"
      "db_dan(\"ООО «Вега»\",5,\"Альфа\")\r\n";
  write("db.txt", ledger);
  const ProcessResult refused = run({"fix"});
  EXPECT_EQ(refused.status, 6);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "zachet: db.txt:2: « (U+00AB) has no code page 866 byte\n"
            "zachet: db.txt:2: » (U+00BB) has no code page 866 byte\n"
            "zachet: db.txt: 2 characters have no code page 866 byte; --replace writes the "
            "quotes « » “ ” as \", the dashes – — as -, … as ...; nothing was written\n");
  EXPECT_EQ(read("db.txt"), ledger);

  const ProcessResult replaced = run({"fix", "--replace"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.out,
            "db.txt: UTF-8 (guessed), 2 debts, kept in their order\n"
            "db.txt: the names are written in code page 866\n"
            "db.txt:2: « (U+00AB) written as \"\n"
            "db.txt:2: » (U+00BB) written as \"\n"
            "db.txt: line ends: CR LF, as before\n"
            "db.txt: written\n");
  // The firm is now found under its name with plain quotes. It owes Альфа 5 and Альфа owes Бета 5,
  // so a request for 9 gives one chain with the sum 5.
  EXPECT_EQ(run({"list", "ООО \"Вега\"", "9"}).out, "1\t5\tБета\tАльфа\tООО \"Вега\"\n");
}

TEST_F(ForeignFiles, WhatFixCannotTellOrLoadIsNeverWritten) {
  // The bytes of АЛЬФА in Windows-1251, C0 CB DC D4 C0, read as юкэтю in KOI8-R: letters of a
  // single case either way, so nothing in the name decides between the two.
  const std::string caps = encoded("db_dan(\"АЛЬФА\",5,\"B\")\r\n", "CP1251");
  const std::string bad_line = "db_dan(\"Альфа\",5,\"Бета\")\r\n\r\nx\r\n";
  const struct {
    std::vector<std::string> args;
    std::string file;
    // Refusals by fix end with 6 and bad arguments with 2. A load or open error ends with the low
    // byte of its number: 1107 % 256 = 83 and 1027 % 256 = 3.
    int status;
    // Columns count bytes from 1. In the fourth case the five letters of Альфа in Windows-1251 are
    // C0 EB FC F4 E0, at columns 9 to 13, and each one is reported.
    std::string err;
  } cases[] = {
      {{"fix"},
       caps,
       6,
       "zachet: db.txt: the names read as Windows-1251 and as KOI8-R alike; say which with "
       "--from windows-1251 or --from koi8-r; nothing was written\n"},
      {{"fix", "--from", "latin1"},
       caps,
       2,
       "zachet: --from must be utf-8, windows-1251, koi8-r or cp866\n"},
      // Line 3 as the file numbers it, the blank line before it counted.
      {{"fix"},
       bad_line,
       83,
       "zachet: db.txt:3: error 1107: Text before the first ( , ) or ] is not db_dan\n"},
      {{"fix", "--from", "utf-8"},
       encoded("db_dan(\"Альфа\",5,\"B\")\r\n", "CP1251"),
       6,
       "zachet: db.txt:1:9: byte C0 is no UTF-8 character\n"
       "zachet: db.txt:1:10: byte EB is no UTF-8 character\n"
       "zachet: db.txt:1:11: byte FC is no UTF-8 character\n"
       "zachet: db.txt:1:12: byte F4 is no UTF-8 character\n"
       "zachet: db.txt:1:13: byte E0 is no UTF-8 character\n"
       "zachet: db.txt: 5 bytes are not UTF-8; nothing was written\n"},
      {{"fix", "-f", "none.txt"},
       caps,
       3,
       "zachet: none.txt: error 1027: File cannot be opened or created: No such file or "
       "directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    write("db.txt", c.file);
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read("db.txt"), c.file);
  }
  // Told, it converts.
  write("db.txt", caps);
  EXPECT_EQ(run({"fix", "--from", "windows-1251"}).status, 0);
  EXPECT_EQ(read("db.txt"), encoded("db_dan(\"АЛЬФА\",5,\"B\")\r\n", "CP866"));
}

TEST_F(ForeignFiles, SheetsARussianSpreadsheetSaves) {
  const std::string sample = sample_ledger();
  // The inner find stops at the first newline and the outer one starts just behind it, so this is
  // the first two lines with their line ends: Альфа owes Бета 500 and Космос 300.
  const std::string first_two = sample.substr(0, sample.find('\n', sample.find('\n') + 1) + 1);
  const std::string not_written = "; new.txt was not written\n";
  const struct {
    const char* what;
    std::string sheet;
    std::vector<std::string> options;
    int status;
    // Notes about ignored columns and replaced characters go to stderr too, so a text here can go
    // with status 0.
    std::string err;
    std::string ledger;  // written; empty: none
  } cases[] = {
      // A byte-order mark before what is no UTF-8 says nothing.
      {"Windows-1251 with ';' and a byte-order mark",
       "\xEF\xBB\xBF" + encoded("Должник;Сумма;Кредитор\r\nАльфа;500;Бета\r\n", "CP1251"),
       {"--separator", ";"},
       0,
       "",
       sample.substr(0, sample.find('\n') + 1)},
      {"the same, its encoding told",
       "\xEF\xBB\xBF" + encoded("Должник;Сумма;Кредитор\r\nАльфа;500;Бета\r\n", "CP1251"),
       {"--separator", ";", "--encoding", "windows-1251"},
       0,
       "",
       sample.substr(0, sample.find('\n') + 1)},
      {"Windows-1251 with ';', Russian headers, blanks and an empty row",
       encoded(" Должник ;СУММА;кредитор\r\nАльфа; 500 ;Бета\r\n;;\r\nАльфа;300;Космос\r\n",
               "CP1251"),
       {"--separator", ";"},
       0,
       "",
       first_two},
      {"another tool's columns, with an id",
       "id,debtor,creditor,amount\r\n1,Альфа,Бета,500\r\n2,Альфа,Космос,300\r\n",
       {},
       0,
       "zachet: s.csv: the column \"id\" is ignored\n",
       first_two},
      {"a separator at the end of every row",
       "debtor;amount;creditor;\r\nАльфа;500;Бета;\r\nАльфа;300;Космос;\r\n",
       {"--separator", ";"},
       0,
       "zachet: s.csv: a column with no name is ignored\n",
       first_two},
      {"decimals and an empty amount",
       "debtor,amount,creditor\r\nА,\"300,00\",Б\r\nА,,Б\r\n",
       {},
       7,
       "zachet: s.csv: row 2: amounts are whole numbers (300,00 in row 2)\n"
       "zachet: s.csv: row 3: the amount is empty\n"
       "zachet: s.csv: 2 problems (read as UTF-8, guessed; --encoding tells it)" +
           not_written,
       ""},
      {"the wrong separator",
       "debtor;amount;creditor\r\nА;5;Б\r\n",
       {},
       7,
       "zachet: s.csv: row 1: no header row: debtor,amount,creditor expected, and this one is "
       "separated by ';': try --separator ';'\n"
       "zachet: s.csv: row 2: 1 field: a field is missing (debtor,amount,creditor)\n"
       "zachet: s.csv: 2 problems (read as UTF-8, guessed; --encoding tells it)" +
           not_written,
       ""},
      {"«» refused",
       "debtor,amount,creditor\r\nООО «Вега»,5,Б\r\n",
       {},
       7,
       "zachet: s.csv: row 2: the debtor holds « (U+00AB), a character with no code page 866 "
       "byte\n"
       "zachet: s.csv: 1 problem (read as UTF-8, guessed; --encoding tells it)" +
           not_written,
       ""},
      {"«» written plain",
       "debtor,amount,creditor\r\nООО «Вега»,5,Б\r\n",
       {"--replace-characters"},
       0,
       "zachet: s.csv: row 2: « (U+00AB) written as \"\n"
       "zachet: s.csv: row 2: » (U+00BB) written as \"\n",
       encoded("db_dan(\"ООО \\\"Вега\\\"\",5,\"Б\")\r\n", "CP866")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // A ledger left by the case before would still be there when a refused sheet is checked for
    // having written nothing.
    std::filesystem::remove(dir_ / "new.txt", ignored);
    write("s.csv", c.sheet);
    std::vector<std::string> args = {"import", "-f", "new.txt", "s.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult result = run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    if (c.ledger.empty())
      EXPECT_FALSE(std::filesystem::exists(dir_ / "new.txt"));
    else
      EXPECT_EQ(read("new.txt"), c.ledger);
  }
}

}  // namespace
}  // namespace zachet::e2e
