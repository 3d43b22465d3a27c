/*
 * Checks the conversion of a ledger from another encoding into code page 866 with CR LF line ends.
 * convert_foreign_ledger takes the bytes, the encoding if told, and whether characters that code
 * page 866 lacks may be written plain. Its result carries the new bytes or what stood in the way:
 * lacking characters, broken bytes or an undecided encoding. Some tests pass the bytes on to
 * load_fact_bytes, to show how the loader takes what comes out.
 */
#include "ledger/foreign_ledger.h"

#include <gtest/gtest.h>

#include "ledger/fact_file.h"
#include "support/foreign_text.h"
#include "text/cp866.h"

namespace zachet::ledger {
namespace {

using text::Encoding;
using zachet::testing::encoded;

std::string cp866(std::string_view utf8) {
  return encoded(utf8, "CP866");
}

TEST(ForeignLedger, EveryLineKeptInCodePage866AndCrLf) {
  const std::string kLine = "db_dan(\"Альфа\",5,\"Бета\")";
  const std::string kDone = cp866(kLine) + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    // Empty lets the converter guess; a value is taken as told.
    std::optional<Encoding> from;
    Encoding encoding;
    std::string converted;
    bool mark;
    // Blank lines are dropped and counted: the case with three has one before the first fact, one
    // of a blank and a tab, and one at the end.
    std::size_t blank_lines;
    bool ctrl_z;
    // Counts kept lines that ended otherwise, a last line without a line end among them; a final
    // Ctrl-Z without one does not count.
    std::size_t not_crlf;
  } cases[] = {
      {"UTF-8", kLine + "\r\n", {}, Encoding::utf8, kDone, false, 0, false, 0},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + kLine + "\r\n",
       {},
       Encoding::utf8,
       kDone,
       true,
       0,
       false,
       0},
      {"Windows-1251, LF",
       encoded(kLine, "CP1251") + "\n",
       {},
       Encoding::windows_1251,
       kDone,
       false,
       0,
       false,
       1},
      {"KOI8-R, no line end",
       encoded(kLine + "\r\n" + kLine, "KOI8-R"),
       {},
       Encoding::koi8_r,
       kDone + kDone,
       false,
       0,
       false,
       1},
      {"blank lines anywhere",
       "\r\n" + kLine + "\r\n \t\r\n" + kLine + "\r\n\r\n",
       {},
       Encoding::utf8,
       kDone + kDone,
       false,
       3,
       false,
       0},
      {"a Ctrl-Z at the end", kLine + "\r\n\x1A", {}, Encoding::utf8, kDone, false, 0, true, 0},
      {"a Ctrl-Z line and a line end",
       kLine + "\r\n\x1A\x1A\r\n",
       {},
       Encoding::utf8,
       kDone,
       false,
       0,
       true,
       0},
      {"code page 866 as it is", kDone, {}, Encoding::cp866, kDone, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ForeignLedger out = convert_foreign_ledger(c.bytes, c.from, false);
    EXPECT_TRUE(out.converted());
    EXPECT_EQ(out.encoding, c.encoding);
    EXPECT_EQ(out.bytes, c.converted);
    EXPECT_EQ(out.byte_order_mark, c.mark);
    EXPECT_EQ(out.blank_lines, c.blank_lines);
    EXPECT_EQ(out.ctrl_z, c.ctrl_z);
    EXPECT_EQ(out.lines_not_crlf, c.not_crlf);
  }
  // Told, not guessed: the bytes of 1251 read as KOI8-R are other letters.
  const ForeignLedger told =
      convert_foreign_ledger(encoded(kLine, "CP1251") + "\r\n", Encoding::koi8_r, false);
  EXPECT_FALSE(told.guessed);
  EXPECT_EQ(told.encoding, Encoding::koi8_r);
  // The 1251 letters lie at C0 to FF, where KOI8-R has letters too, so the conversion succeeds and
  // only the text shows the wrong encoding.
  EXPECT_TRUE(told.converted());
  EXPECT_NE(told.bytes, kDone);
}

TEST(ForeignLedger, EachLineKnowsItsNumberInTheFileAsItWas) {
  const ForeignLedger out = convert_foreign_ledger(
      "\r\ndb_dan(\"A\",1,\"B\")\r\n\r\n\r\nx\r\ndb_dan(\"C\",1,\"D\")", {}, false);
  EXPECT_EQ(out.line_of, (std::vector<std::size_t>{2, 5, 6}));
  FirmNames names;
  DebtLedger ledger;
  EXPECT_FALSE(load_fact_bytes(out.bytes, names, ledger));  // "x" stays: no guess at its meaning
}

TEST(ForeignLedger, CharactersCodePage866LacksAreRefusedOrWrittenPlain) {
  const std::string ledger =
      "db_dan(\"Альфа\",5,\"Бета\")\r\n"
      "db_dan(\"ООО «Вега»\",5,\"Бета — юг…\")\r\n"
      "db_dan(\"Бета\",5,\"€\")\r\n";
  const ForeignLedger refused = convert_foreign_ledger(ledger, {}, false);
  EXPECT_FALSE(refused.converted());
  const std::vector<std::pair<std::size_t, char32_t>> lacking = {
      {2, U'«'}, {2, U'»'}, {2, U'—'}, {2, U'…'}, {3, U'€'}};
  // The entries come in file order; the loop indexes both lists, so their sizes must match first.
  ASSERT_EQ(refused.lacking.size(), lacking.size());
  for (std::size_t i = 0; i < lacking.size(); ++i) {
    EXPECT_EQ(refused.lacking[i].line, lacking[i].first);
    EXPECT_EQ(refused.lacking[i].code_point, lacking[i].second);
  }

  // The euro has no plain form: still refused, the others written plain.
  const ForeignLedger plain = convert_foreign_ledger(ledger, {}, true);
  ASSERT_EQ(plain.lacking.size(), 1u);
  EXPECT_EQ(plain.lacking[0].code_point, U'€');
  EXPECT_EQ(plain.replaced.size(), 4u);

  // A quote in its plain form is a quote inside the name.
  const ForeignLedger quoted =
      convert_foreign_ledger("db_dan(\"ООО «Вега»\",5,\"Бета—1\")\r\n", {}, true);
  ASSERT_TRUE(quoted.converted());
  FirmNames names;
  DebtLedger debts;
  ASSERT_TRUE(load_fact_bytes(quoted.bytes, names, debts));
  // Written raw, a plain quote would end the name early; that the name loads with its quotes shows
  // that the conversion escaped them.
  EXPECT_TRUE(names.find(cp866("ООО \"Вега\"")).has_value());
  EXPECT_TRUE(names.find(cp866("Бета-1")).has_value());
}

TEST(ForeignLedger, AByteThatIsNoCharacterOfTheEncodingIsNamed) {
  // 98 is unassigned in Windows-1251.
  const ForeignLedger w1251 = convert_foreign_ledger(
      "db_dan(\"A\",5,\"B\")\r\n" + encoded("db_dan(\"Альфа\",5,\"", "CP1251") + "\x98\")\r\n",
      Encoding::windows_1251, false);
  ASSERT_EQ(w1251.broken.size(), 1u);
  EXPECT_EQ(w1251.broken[0].line, 2u);
  // Columns count from 1 in the bytes of the original line: 8 up to the opening quote, 5 for the
  // name and 5 for the text between the names put the bad byte at 19.
  EXPECT_EQ(w1251.broken[0].column, 19u);
  EXPECT_EQ(w1251.broken[0].byte, 0x98);
  // A UTF-8 sequence cut short.
  const ForeignLedger utf8 =
      convert_foreign_ledger("db_dan(\"\xD0\",5,\"B\")\r\n", Encoding::utf8, false);
  ASSERT_EQ(utf8.broken.size(), 1u);
  // D0 opens a two-byte sequence, but a quote follows; the column is that of D0.
  EXPECT_EQ(utf8.broken[0].column, 9u);
  EXPECT_FALSE(utf8.converted());
}

TEST(ForeignLedger, Windows1251AndKoi8AlikeAreLeftUndecided) {
  const ForeignLedger out =
      convert_foreign_ledger(encoded("db_dan(\"АЛЬФА\",5,\"B\")\r\n", "CP1251"), {}, false);
  // Capitals in 1251 lie at C0 to DF, where KOI8-R has small letters, so the name reads as a word
  // in one case either way.
  EXPECT_FALSE(out.encoding.has_value());
  EXPECT_FALSE(out.converted());
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace zachet::ledger
