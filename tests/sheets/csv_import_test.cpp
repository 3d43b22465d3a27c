/*
 * Checks how a CSV sheet becomes a ledger and what is reported when it cannot. Text reaches a
 * CsvImporter through feed in blocks of any size, and finish gives a CsvImport with names, debts
 * and problems; import_csv takes a whole string, and import_csv_file a file, whose encoding it
 * also decides. Results are compared as db.txt bytes or as lists of row and message. A sheet with
 * problems leaves ledger and names empty, while a file that cannot be read raises a RunTimeError.
 */
#include "sheets/csv_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/stop.h"
#include "ledger/fact_file.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"
#include "text/cp866.h"

namespace zachet::sheets {

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it stands outside it. A failed comparison then shows the row and message and
// not raw bytes.
void PrintTo(const CsvProblem& problem, std::ostream* out) {
  *out << problem_text(problem);
}

namespace {

using text::cp866;

const std::string kHeader = "debtor,amount,creditor\r\n";
const std::string kNoHeader = "no header row: debtor,amount,creditor expected";
const std::string kNotANumber = "the amount is not a whole number (an optional - and digits)";
const std::string kOutOfRange = "the amount is outside -32768..32767";
const std::string kQuote =
    "a quote out of place (a quoted field ends at a separator or the row's end, and a quote "
    "inside a field is doubled): the rows after it are not read";

std::string db_of(const CsvImport& imported) {
  return ledger::fact_file_bytes(imported.names, imported.ledger);
}

// A sheet fed one byte at a time, so a block ends everywhere once.
CsvImport import_bytewise(std::string_view csv, Separator separator) {
  CsvImporter importer(separator);
  // Each view points at the loop's own c, which is gone after the turn, so the importer has to
  // copy what it needs of a field or a UTF-8 character that spans calls.
  for (const char c : csv) importer.feed(std::string_view(&c, 1));
  return importer.finish();
}

std::string swap_separators(std::string text) {
  // Both replacements happen in one pass, so a comma turned into a semicolon is not turned back.
  // The quoted name Q"uote,semi; becomes Q"uote;semi, and still holds the sheet's own separator.
  for (char& c : text) c = c == ',' ? ';' : c == ';' ? ',' : c;
  return text;
}

TEST(CsvImport, ReadsASpreadsheetsSheetIntoTheLedger) {
  // One sheet with the liberties a spreadsheet takes: a byte order mark, header words in another
  // case, CR LF mixed with bare LF, a blank line, fields with and without quotes, and a quoted
  // amount with leading zeros, which reads as 7. The last row can be completed only by finish.
  const std::string csv =
      "\xEF\xBB\xBF"
      "Debtor,AMOUNT,creditor\n"
      "\"Альфа\",500,Бета\n"
      "\n"
      "\"Q\"\"uote,semi;\",-5,\"tab\u25CBfeed\u25D9esc\u2190\"\r\n"
      "\" blanks \",\"007\",\"\"\r\n"
      "Альфа,-32768,\u2302\u00A0\u2502";  // no line end at the end
  auto db = [](std::string_view quote_name) {
    std::string bytes;
    ledger::append_fact_line(bytes, cp866(u8"Альфа"), 500, cp866(u8"Бета"));
    ledger::append_fact_line(bytes, quote_name, -5, "tab\tfeed\nesc\x1B");
    ledger::append_fact_line(bytes, " blanks ", 7, "");
    ledger::append_fact_line(bytes, cp866(u8"Альфа"), -32768, "\x7F\xFF\xB3");
    return bytes;
  };
  const struct {
    std::string csv;
    Separator separator;
    std::string db;
  } cases[] = {
      {csv, Separator::comma, db("Q\"uote,semi;")},
      {swap_separators(csv), Separator::semicolon, db("Q\"uote;semi,")},
  };
  for (const auto& c : cases) {
    for (const CsvImport& imported :
         {import_csv(c.csv, c.separator), import_bytewise(c.csv, c.separator)}) {
      EXPECT_TRUE(imported.ok());
      EXPECT_EQ(imported.problems, std::vector<CsvProblem>{});
      EXPECT_EQ(db_of(imported), c.db);
      EXPECT_EQ(imported.names.size(), 7u);
    }
  }
  // A header without debts is a good sheet, unlike an empty text, which the next test expects to
  // be refused for lack of a header.
  const CsvImport header_only = import_csv(kHeader, Separator::comma);
  EXPECT_TRUE(header_only.ok());
  EXPECT_EQ(header_only.ledger.size(), 0u);
}

TEST(CsvImport, EachProblemWithItsRow) {
  // This ending goes with the plain three columns, and also when no header was recognised. A good
  // header with more columns gives its field count instead: "the header has 4".
  const std::string more_fields = " (debtor,amount,creditor)";
  // In the case of missing and extra fields, A,5 is row 2, A,5,B,C row 3 and A,5,B,, row 4; the
  // two rows of empty fields are 5 and 6, raise nothing but are counted, so the last A,5 is row 7.
  // Among the amounts, blanks around a value are dropped first, so a field of blanks is empty. A
  // fraction gets its own message only with digits on both sides of a single point or comma; 1.
  // and .5 are just not numbers.
  const struct {
    std::string csv;
    Separator separator;
    // Problems come in row order and, within a row, as debtor, amount, creditor; one bad field
    // does not hide the next. A misplaced quote ends the reading, so the bad amount in the row
    // C,x,D after it is not listed.
    std::vector<CsvProblem> problems;
  } cases[] = {
      {"", Separator::comma, {{1, kNoHeader}}},
      {"\xEF\xBB\xBF", Separator::comma, {{1, kNoHeader}}},
      {"\r\n\n", Separator::comma, {{1, kNoHeader}}},
      {"A,5,B\r\n", Separator::comma, {{1, kNoHeader}}},
      {"debtor,amount\r\n", Separator::comma, {{1, kNoHeader}}},
      {"debtor;amount;creditor\r\nA;5;B\r\n",
       Separator::comma,
       {{1, kNoHeader + ", and this one is separated by ';': try --separator ';'"},
        {2, "1 field: a field is missing" + more_fields}}},
      {"debtor,amount,creditor\r\n",
       Separator::semicolon,
       {{1,
         "no header row: debtor;amount;creditor expected, and this one is separated by ',': "
         "try --separator ','"}}},
      {"debtor\tamount\tcreditor\r\n",
       Separator::comma,
       {{1, kNoHeader + ", and this one is separated by tabs: try --separator tab"}}},
      {"id,debtor,amount\r\n", Separator::comma, {{1, kNoHeader}}},
      {"debtor,amount,amount\r\n", Separator::comma, {{1, kNoHeader}}},
      {"id,debtor,creditor,amount\r\n1,A,B\r\n2,A,B,5,x\r\n",
       Separator::comma,
       {{2, "3 fields: a field is missing (the header has 4)"},
        {3, "5 fields: an extra field (the header has 4)"}}},
      // Rows of nothing but empty fields are a spreadsheet's empty rows.
      {kHeader + "A,5\r\nA,5,B,C\r\nA,5,B,,\r\n,\r\n,,\r\nA,5\r\n",
       Separator::comma,
       {{2, "2 fields: a field is missing" + more_fields},
        {3, "4 fields: an extra field" + more_fields},
        {4, "5 fields: an extra field" + more_fields},
        {7, "2 fields: a field is missing" + more_fields}}},
      {kHeader + "A,,B\nA,+5,B\nA, \t,B\nA,5 5,B\nA,5a,B\nA,-,B\nA,--5,B\nA,0x10,B\n"
                 "A,32768,B\nA,-32769,B\nA,99999999999999999999,B\nA,-32768,B\nA,32767,B\n"
                 "A,\"300,00\",B\nA, -1.5 ,B\nA,1.,B\nA,.5,B\nA,1.2.3,B\n",
       Separator::comma,
       {{2, "the amount is empty"},
        {3, kNotANumber},
        {4, "the amount is empty"},
        {5, kNotANumber},
        {6, kNotANumber},
        {7, kNotANumber},
        {8, kNotANumber},
        {9, kNotANumber},
        {10, kOutOfRange},
        {11, kOutOfRange},
        {12, kOutOfRange},
        {15, "amounts are whole numbers (300,00 in row 15)"},
        {16, "amounts are whole numbers (-1.5 in row 16)"},
        {17, kNotANumber},
        {18, kNotANumber},
        {19, kNotANumber}}},
      {kHeader + "A\xE2\x82\xAC,5,B\nA,5,\"B\tC\"\n\"A\nB\",5,C\nA\xC3,5,B\n\xE2\x99\xAA,5,B\n",
       Separator::comma,
       {{2, "the debtor holds \u20AC (U+20AC), a character with no code page 866 byte"},
        {3, "the creditor holds U+0009, a character with no code page 866 byte"},
        {4, "the debtor holds U+000A, a character with no code page 866 byte"},
        {5, "the debtor is not UTF-8 text"},  // row 4 took two lines
        {6,
         "the debtor holds \u266A (U+266A), the glyph of a carriage return, which db.txt cannot "
         "keep in "
         "a name"}}},
      {kHeader + "\xE2\x82\xAC,x,\xF0\x9F\x98\x80\n",
       Separator::comma,
       {{2, "the debtor holds \u20AC (U+20AC), a character with no code page 866 byte"},
        {2, kNotANumber},
        {2, "the creditor holds \U0001F600 (U+1F600), a character with no code page 866 byte"}}},
      {kHeader + "A,5,B\r\nA\"x,5,B\r\nC,x,D\r\n", Separator::comma, {{3, kQuote}}},
      {kHeader + "\"A\"x,5,B\r\nC,x,D\r\n", Separator::comma, {{2, kQuote}}},
      {kHeader + "\"A\" ,5,B\r\n", Separator::comma, {{2, kQuote}}},
      {kHeader + "A,x,B\r\n\"A,5,B\r\nC,5,D\r\n",
       Separator::comma,
       {{2, kNotANumber}, {3, "a quoted field is not closed"}}},
      // Rows as a spreadsheet numbers them: blank rows count, a CR LF is one line end.
      {"\r\n" + kHeader + "\r\n\r\nA,x,B\r\n", Separator::comma, {{5, kNotANumber}}},
      {"debtor,amount,creditor\n\nA,x,B\n", Separator::comma, {{3, kNotANumber}}},
      {"debtor,amount,creditor\r\rA,x,B\r", Separator::comma, {{3, kNotANumber}}},
      // Empty fields only count as an empty row when every field is empty,
      // past the columns too, whatever the header row held there.
      {"who,what,when,where\r\n,,,x\r\n,,,\r\n",
       Separator::comma,
       {{1, kNoHeader}, {2, "4 fields: an extra field (debtor,amount,creditor)"}}},
      {"debtor;amount;creditor\r\nA;5;B;\r\nA;5,5;B\r\n",
       Separator::semicolon,
       {{2, "4 fields: an extra field (debtor;amount;creditor)"},
        {3, "amounts are whole numbers (5,5 in row 3)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    // Run whole and byte by byte, since neither messages nor row numbers may depend on where a
    // block ends, not even between the CR and LF of one line end.
    for (const CsvImport& imported :
         {import_csv(c.csv, c.separator), import_bytewise(c.csv, c.separator)}) {
      EXPECT_FALSE(imported.ok());
      EXPECT_EQ(imported.problems, c.problems);
      EXPECT_EQ(imported.problem_count, c.problems.size());
      EXPECT_EQ(imported.ledger.size(), 0u);  // good rows before a bad one are not kept
      EXPECT_EQ(imported.names.size(), 0u);
    }
  }
  EXPECT_EQ(problem_text({12, "what"}), "row 12: what");
}

TEST(CsvImport, ALineMustFitTheLedgersLineBufferWithItsEscapes) {
  // db_dan("...",1,"b") and CR LF take 18 bytes besides the debtor; each
  // quote in the debtor takes two.
  const std::size_t fits = (ledger::kLineBufferSize - 18) / 2;
  auto sheet = [](std::size_t quotes) {
    return kHeader + "\"" + std::string(2 * quotes, '"') + "\",1,b\r\n";
  };
  const CsvImport longest = import_csv(sheet(fits), Separator::comma);
  ASSERT_TRUE(longest.ok());
  const std::string db = db_of(longest);
  // With a buffer of 43800 bytes, fits is (43800 - 18) / 2 = 21891, and 18 + 2 x 21891 fills it
  // exactly. One quote more makes 43802 bytes and is refused below.
  EXPECT_EQ(db.size(), ledger::kLineBufferSize);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  EXPECT_TRUE(ledger::load_fact_bytes(db, names, ledger).ok());

  EXPECT_EQ(
      import_csv(sheet(fits + 1), Separator::comma).problems,
      (std::vector<CsvProblem>{{2, "the debt's line in db.txt would be longer than 43800 bytes"}}));
}

// The ' a spreadsheet shows a formula's text with, as export writes it, is
// taken away; any other ' is part of the name.
TEST(CsvImport, TheTextMarkBeforeAFormulaIsTakenAway) {
  const CsvImport imported = import_csv(kHeader +
                                            "\"'=SUM(A1)\",1,'+x\r\n"
                                            "''-5,2,'@\r\n"
                                            "'plain,3,'\r\n"
                                            "=raw,4,''\r\n",
                                        Separator::comma);
  ASSERT_TRUE(imported.ok());
  // At most one ' goes, and only if a =, +, - or @ follows it, directly or after further ' marks:
  // ''-5 becomes '-5, while 'plain, ' and '' stay. A formula without the mark, =raw, is kept as it
  // is.
  EXPECT_EQ(db_of(imported),
            "db_dan(\"=SUM(A1)\",1,\"+x\")\r\n"
            "db_dan(\"'-5\",2,\"@\")\r\n"
            "db_dan(\"'plain\",3,\"'\")\r\n"
            "db_dan(\"=raw\",4,\"''\")\r\n");
}

// No field of a good sheet is longer than the longest a line of db.txt can
// hold in UTF-8; a longer one, quoted or not, is refused with its row as
// soon as it passes that, and the rest is not read: libcsv would gather all
// of an endless one.
TEST(CsvImport, AFieldLongerThanAnyLineIsRefusedAsSoonAsItPassesIt) {
  constexpr std::size_t kLongest = 3 * ledger::kLineBufferSize;
  const std::string too_long =
      " is longer than 131400 bytes, more than a line of db.txt can hold: the rows after it are "
      "not read";
  // The longest name, every byte a glyph of three bytes in UTF-8, fits.
  std::string longest;
  // 43782 glyphs make 131346 bytes of UTF-8, within the limit of 3 x 43800 = 131400, and in db.txt
  // 43782 + 18 bytes fill the line buffer exactly.
  for (std::size_t i = 0; i < ledger::kLineBufferSize - 18; ++i) longest += "\u2591";
  EXPECT_TRUE(import_csv(kHeader + "\"" + longest + "\",1,b\r\n", Separator::comma).ok());

  for (const char* opening : {"", "\""}) {
    SCOPED_TRACE(opening);
    CsvImporter importer(Separator::comma);
    // Leaves field 3 of row 3 open after a good row 2, so that the blocks below all lengthen this
    // one field.
    importer.feed(kHeader + "A,1,B\r\nA,1," + opening);
    const std::string block(4096, 'x');
    std::size_t fed = 0;
    // The bound of 1 GiB ends the loop should the importer never stop reading.
    while (importer.reading() && fed < (std::size_t{1} << 30)) {
      importer.feed(block);
      fed += block.size();
    }
    EXPECT_GT(fed, kLongest);
    // The importer must stop within the block that passes the limit: 32 blocks are 131072 bytes,
    // still allowed, and the 33rd makes 135168.
    EXPECT_LE(fed, kLongest + block.size());
    EXPECT_EQ(importer.finish().problems, (std::vector<CsvProblem>{{3, "field 3" + too_long}}));
  }
  // A field just past it, handed over whole: caught as libcsv ends it.
  const CsvImport whole = import_csv(
      kHeader + "\"" + std::string(kLongest + 1, 'x') + "\",1,b\r\nbad\r\n", Separator::comma);
  EXPECT_EQ(whole.problems, (std::vector<CsvProblem>{{2, "field 1" + too_long}}));
}

TEST(CsvImport, KeepsTheFirstHundredProblemsAndCountsThemAll) {
  std::string csv = kHeader;
  for (int i = 0; i < 150; ++i) csv += "A,x,B\n";
  const CsvImport imported = import_csv(csv, Separator::comma);
  EXPECT_EQ(imported.problem_count, 150u);
  ASSERT_EQ(imported.problems.size(), kProblemsKept);
  // The header is row 1, so the bad rows are 2 to 151 and the first hundred of them end at 101.
  EXPECT_EQ(imported.problems.front().row, 2u);
  EXPECT_EQ(imported.problems.back().row, 101u);
}

class CsvImportFileTest : public ::testing::Test {
 protected:
  // Gives the number of the RunTimeError that the import raises, or 0 if it raises none; problems
  // in the sheet itself are not looked at.
  std::uint16_t error_of(files::SystemCalls& calls, const char* path) {
    files::FileLayer files(calls, nullptr);
    try {
      import_csv_file(files, path, SheetReading{});
      return 0;
    } catch (const zachet::RunTimeError& error) {
      return error.number;
    }
  }
  testing::ScratchDir dir_;
  files::PosixSystemCalls calls_;
};

// The encoding is decided on the first MiB; the character that MiB cuts in
// two does not make a UTF-8 sheet look like another encoding. Past it, a
// Windows-1251 sheet is read as such throughout.
TEST_F(CsvImportFileTest, TheEncodingIsDecidedOnTheFirstMebibyte) {
  // The header takes 24 bytes, which leaves 1048552 bytes of the first MiB for rows: 45589 whole
  // ones and 5 bytes more, namely А, л and the first half of ь.
  const std::string row = "Альфа,5,Бета\r\n";  // 23 bytes: the MiB ends inside ь
  std::string csv = kHeader;
  while (csv.size() < (3u << 20)) csv += row;
  const std::size_t rows = (csv.size() - kHeader.size()) / row.size();
  files::FileLayer files(calls_, nullptr);
  testing::ScratchDir::write_file("utf8.csv", csv);
  const CsvImport utf8 = import_csv_file(files, "utf8.csv", SheetReading{});
  EXPECT_TRUE(utf8.ok()) << (utf8.problems.empty() ? "" : problem_text(utf8.problems[0]));
  EXPECT_EQ(utf8.encoding, text::Encoding::utf8);
  EXPECT_EQ(utf8.ledger.size(), rows);

  std::string windows_1251 = kHeader;
  // The same row in Windows-1251, one byte a letter. With 136770 rows of 14 bytes this sheet also
  // runs past the first MiB, so its later part must be decoded by the encoding already chosen.
  const std::string row_1251 = "\xC0\xEB\xFC\xF4\xE0,5,\xC1\xE5\xF2\xE0\r\n";
  for (std::size_t i = 0; i < rows; ++i) windows_1251 += row_1251;
  testing::ScratchDir::write_file("1251.csv", windows_1251);
  const CsvImport read = import_csv_file(files, "1251.csv", SheetReading{});
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.encoding, text::Encoding::windows_1251);
  EXPECT_TRUE(read.encoding_guessed);
  EXPECT_EQ(read.ledger.size(), rows);
  EXPECT_EQ(ledger::fact_file_bytes(read.names, read.ledger),
            ledger::fact_file_bytes(utf8.names, utf8.ledger));
}

TEST_F(CsvImportFileTest, ReadsTheFileInBlocksAndRefusesWhatCannotBeRead) {
  std::string csv = kHeader;
  for (int i = 0; i < 20'000; ++i)  // several blocks
    csv += "\"firm " + std::to_string(i % 300) + "\"," + std::to_string(i % 999) + ",other\r\n";
  testing::ScratchDir::write_file("debts.csv", csv);
  files::FileLayer files(calls_, nullptr);
  const CsvImport imported = import_csv_file(files, "debts.csv", SheetReading{});
  EXPECT_TRUE(imported.ok());
  EXPECT_EQ(imported.ledger.size(), 20'000u);
  // Reading by blocks must give what the same text gives when handed over whole, wherever a block
  // cuts a row.
  EXPECT_EQ(db_of(imported), db_of(import_csv(csv, Separator::comma)));

  EXPECT_EQ(error_of(calls_, "missing.csv"), 1027);
  EXPECT_EQ(error_of(calls_, "."), 1027);
  // An ordinary blocking open of a FIFO waits for a writer, and there is none here, so the test
  // would hang.
  ASSERT_EQ(::mkfifo("fifo.csv", 0600), 0);
  EXPECT_EQ(error_of(calls_, "fifo.csv"), 1027);  // at once, without waiting for a writer
  testing::FaultSystemCalls failing;
  // The same file was read without an error above, so the 1027 comes from the EIO: a failed read
  // must not pass for the end of the sheet.
  failing.add_fault({"read", 2, EIO});
  EXPECT_EQ(error_of(failing, "debts.csv"), 1027);
}

}  // namespace
}  // namespace zachet::sheets
