// A ledger exported and imported again is the same ledger, byte for byte in
// db.txt, whatever its names hold and however the sheet is written.
#include <gtest/gtest.h>

#include <random>

#include "ledger/fact_file.h"
#include "sheets/csv_export.h"
#include "sheets/csv_import.h"

namespace zachet::sheets {
namespace {

const CsvFormat kFormats[] = {
    {Separator::comma, false},
    {Separator::semicolon, false},
    {Separator::comma, true},
    {Separator::semicolon, true},
};

// db.txt after the ledger is exported in `format` and imported again.
std::string db_after_round_trip(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                CsvFormat format) {
  const CsvImport imported = import_csv(csv_text(names, ledger, format), format.separator);
  EXPECT_EQ(imported.problems, std::vector<CsvProblem>{});
  return ledger::fact_file_bytes(imported.names, imported.ledger);
}

TEST(CsvRoundTrip, HostileNamesComeBackByteForByte) {
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte)
    if (byte != '\r') every_byte.push_back(static_cast<char>(byte));
  const std::string names[] = {
      "\"",
      "\"\"\"",
      "q\"uo\"te",
      ",",
      ";",
      ",;\",;",
      "line\nfeed",
      "\n",
      "\n\n\"\n",
      "tab\there",
      " lead",
      "trail ",
      "",
      "\\",
      "\\\"\\n",
      "\x1B[2J\x1B]0;title\x07",
      "\x01\x1F\x7F",
      "\x80\xFF\xB3\xF0\xF1",
      "=SUM(A1:A9)",
      "-5",
      "+1",
      "@A1",
      "'=SUM(A1:A9)",
      "''-5",
      "'",
      "'plain",
      "\t=x",
      "debtor",
      "\xEF\xBB\xBF"
      "mark",
      every_byte,
  };
  std::string db;
  ledger::amount sum = -32768;
  for (const std::string& debtor : names)
    for (const std::string& creditor : {names[0], names[6], debtor, every_byte}) {
      ledger::append_fact_line(db, debtor, sum, creditor);
      sum = static_cast<ledger::amount>(sum + 4099);
    }
  ledger::FirmNames loaded_names;
  ledger::DebtLedger ledger;
  ASSERT_TRUE(ledger::load_fact_bytes(db, loaded_names, ledger).ok());
  ASSERT_EQ(ledger::fact_file_bytes(loaded_names, ledger), db);  // the saved form
  for (const CsvFormat& format : kFormats) {
    SCOPED_TRACE(static_cast<char>(format.separator));
    EXPECT_EQ(db_after_round_trip(loaded_names, ledger, format), db);
  }
}

TEST(CsvRoundTrip, ACarriageReturnInALineOfTheLedgerComesBackAsTheBlankItReadsAs) {
  const std::string db = "db_dan(\"a\rb\",5,\"c\r\")\r\n";
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ASSERT_TRUE(ledger::load_fact_bytes(db, names, ledger).ok());
  for (const CsvFormat& format : kFormats)
    EXPECT_EQ(db_after_round_trip(names, ledger, format), "db_dan(\"a b\",5,\"c \")\r\n");
}

TEST(CsvRoundTrip, RandomLedgersOfRandomBytes) {
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 40; ++round) {
    // A few firms, so names repeat; any byte a read name can hold.
    std::vector<std::string> firms(1 + random() % 12);
    for (std::string& firm : firms) {
      const std::size_t length = random() % 10;
      for (std::size_t i = 0; i < length; ++i) {
        // Often the characters of a formula and the text mark.
        static constexpr char kFormula[] = "'=+-@";
        const char byte =
            random() % 3 == 0 ? kFormula[random() % 5] : static_cast<char>(1 + random() % 255);
        firm.push_back(byte == '\r' ? ' ' : byte);
      }
    }
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    // Past a batch of the import's lookups now and then.
    const std::size_t debts = random() % 150;
    for (std::size_t i = 0; i < debts; ++i)
      ledger.append_debt({names.intern(firms[random() % firms.size()]),
                          static_cast<ledger::amount>(random()),
                          names.intern(firms[random() % firms.size()])});
    const std::string db = ledger::fact_file_bytes(names, ledger);
    for (const CsvFormat& format : kFormats) {
      SCOPED_TRACE(round);
      EXPECT_EQ(db_after_round_trip(names, ledger, format), db);
    }
  }
}

}  // namespace
}  // namespace zachet::sheets
