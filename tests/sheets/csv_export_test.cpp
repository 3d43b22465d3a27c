/*
 * Checks the CSV export byte for byte, so that a change in quoting, glyphs, line ends or the byte
 * order mark shows up. Debts refer to interned names by id; csv_text turns names and ledger into
 * one string, write_csv sends the same bytes to a stream, and export_csv hands them out in blocks.
 * The fixture's four debts serve the byte, order and stream tests, while the formula and
 * large-ledger tests build their own.
 */
#include "sheets/csv_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "text/cp866.h"

namespace zachet::sheets {
namespace {

using text::cp866;

class CsvExportTest : public ::testing::Test {
 protected:
  // The names hold what an export could get wrong: a quote, both separators, control bytes, outer
  // blanks, nothing at all, and bytes above 0x7F. The sum -32768 is the lowest in the ledger's
  // range.
  void SetUp() override {
    debt(cp866(u8"Альфа"), 500, cp866(u8"Бета"));
    debt("Q\"uote,semi;", -5, "tab\tfeed\nesc\x1B");
    debt(" blanks ", 0, "");
    debt(cp866(u8"Альфа"), -32768, "\x7F\xFF\xB3");
  }
  void debt(std::string_view debtor, ledger::amount sum, std::string_view creditor) {
    ledger_.append_debt({names_.intern(debtor), sum, names_.intern(creditor)});
  }
  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

TEST_F(CsvExportTest, ExactBytesForEachSeparatorWithAndWithoutTheMark) {
  // A '|' stands where a separator goes. That works because no name holds one: the byte 0xB3 comes
  // out as U+2502, a different character.
  const std::string rows =
      "\"Альфа\"|500|\"Бета\"\r\n"
      "\"Q\"\"uote,semi;\"|-5|\"tab\u25CBfeed\u25D9esc\u2190\"\r\n"
      "\" blanks \"|0|\"\"\r\n"
      "\"Альфа\"|-32768|\"\u2302\u00A0\u2502\"\r\n";
  auto with = [&](char separator) {
    std::string text = "debtor|amount|creditor\r\n" + rows;
    for (char& c : text)
      if (c == '|') c = separator;
    return text;
  };
  const struct {
    CsvFormat format;
    std::string bytes;
  } cases[] = {
      {{Separator::comma, false}, with(',')},
      {{Separator::semicolon, false}, with(';')},
      {{Separator::comma, true}, "\xEF\xBB\xBF" + with(',')},
      {{Separator::semicolon, true}, "\xEF\xBB\xBF" + with(';')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(csv_text(names_, ledger_, c.format), c.bytes);
  }
  // An empty ledger still gives the header row. The literal is split after \xBF because a hex
  // escape takes every hex digit that follows and would swallow the "deb" of "debtor".
  EXPECT_EQ(csv_text(ledger::FirmNames(), ledger::DebtLedger(), {Separator::semicolon, true}),
            "\xEF\xBB\xBF"
            "debtor;amount;creditor\r\n");
}

// A name a spreadsheet would run as a formula is marked as text with a ';
// so is one that already begins with ' and such a character, so that
// import, taking one ' away, gives it back whole.
TEST(CsvExport, AFormulaIsMarkedAsTextUnlessRaw) {
  const struct {
    std::string name;
    std::string field;      // as exported
    std::string raw_field;  // with --raw
  } cases[] = {
      {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\"", "\"=cmd|' /C calc'!A0\""},
      {"+HYPERLINK(\"http://x\")", "\"'+HYPERLINK(\"\"http://x\"\")\"",
       "\"+HYPERLINK(\"\"http://x\"\")\""},
      {"-5", "\"'-5\"", "\"-5\""},
      {"@SUM(A1)", "\"'@SUM(A1)\"", "\"@SUM(A1)\""},
      {"'=x", "\"''=x\"", "\"'=x\""},
      {"''+x", "\"'''+x\"", "\"''+x\""},
      {"=", "\"'=\"", "\"=\""},
      {"a=b", "\"a=b\"", "\"a=b\""},
      {"'quoted'", "\"'quoted'\"", "\"'quoted'\""},
      {"'", "\"'\"", "\"'\""},
      {" =x", "\" =x\"", "\" =x\""},             // a blank first: no formula
      {"\t=x", "\"\u25CB=x\"", "\"\u25CB=x\""},  // a tab byte goes out as its glyph
      {"", "\"\"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger.append_debt({names.intern(c.name), 1, names.intern(c.name)});
    const std::string header = "debtor,amount,creditor\r\n";
    EXPECT_EQ(csv_text(names, ledger, {}), header + c.field + ",1," + c.field + "\r\n");
    CsvFormat raw;
    // Only the added ' depends on this flag; inner quotes are doubled either way, as the HYPERLINK
    // case shows.
    raw.raw_names = true;
    EXPECT_EQ(csv_text(names, ledger, raw), header + c.raw_field + ",1," + c.raw_field + "\r\n");
  }
}

TEST_F(CsvExportTest, LedgerOrderAfterADebtMovesToTheFront) {
  debt("first", 1, "now");
  ledger_.repost_debt(ledger_.size() - 1, 1);  // the last to arrive
  const std::string text = csv_text(names_, ledger_, {});
  // The header with its CR LF takes 24 bytes, so a search from 25 passes its line feed at 23 and
  // finds the one that ends the first row.
  EXPECT_EQ(text.substr(0, text.find('\n', 25) + 1),
            "debtor,amount,creditor\r\n\"first\",1,\"now\"\r\n");
}

TEST_F(CsvExportTest, AStreamGetsTheSameBytesAndAFailedWriteIsReported) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(write_csv(file, names_, ledger_, {Separator::semicolon, true}).ok());
  std::rewind(file);
  std::string written;
  for (int c; (c = std::fgetc(file)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(file);
  EXPECT_EQ(written, csv_text(names_, ledger_, {Separator::semicolon, true}));

  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // So few bytes fit in the stream's buffer, and /dev/full refuses them only when they are
  // flushed. The failure has to show in this result, before fclose.
  EXPECT_FALSE(write_csv(full, names_, ledger_, {}).ok());
  std::fclose(full);
}

TEST(CsvExport, BlocksOfALargeLedgerJoinToTheWhole) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  for (int i = 0; i < 60'000; ++i)
    ledger.append_debt({names.intern("debtor " + std::to_string(i % 997)),
                        static_cast<ledger::amount>(i % 30'000),
                        names.intern("creditor " + std::to_string(i % 991))});
  std::size_t blocks = 0;
  std::string joined;
  export_csv(names, ledger, {}, [&](std::string_view block) {
    ++blocks;
    joined += block;
  });
  EXPECT_GT(blocks, 1u);
  // The last i is 59,999: % 997 gives 179, % 30,000 gives 29,999 and % 991 gives 539. That row is
  // 35 bytes long with its CR LF.
  EXPECT_EQ(joined.substr(joined.size() - 35), "\"debtor 179\",29999,\"creditor 539\"\r\n");
  EXPECT_EQ(static_cast<std::size_t>(std::count(joined.begin(), joined.end(), '\n')), 60'001u);
}

}  // namespace
}  // namespace zachet::sheets
