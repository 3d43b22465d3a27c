#include "ledger/encoding_guess.h"

#include <gtest/gtest.h>

#include "support/foreign_text.h"

namespace zachet::ledger {
namespace {

using text::Encoding;
using zachet::testing::encoded;

// The sample ledger, in UTF-8.
const std::string kSample =
    "db_dan(\"Альфа\",500,\"Бета\")\r\n"
    "db_dan(\"Альфа\",300,\"Космос\")\r\n"
    "db_dan(\"Бета\",200,\"Дельта\")\r\n"
    "db_dan(\"Бета\",100,\"Эпсилон\")\r\n"
    "db_dan(\"Космос\",400,\"Дельта\")\r\n"
    "db_dan(\"Дельта\",50,\"Фобос\")\r\n"
    "db_dan(\"Дельта\",70,\"Альфа\")\r\n"
    "db_dan(\"Альфа\",90,\"Бета\")\r\n";

TEST(EncodingGuess, TellsTheEncodingsOfRussianNamesApart) {
  const struct {
    const char* what;
    std::string bytes;
    std::optional<Encoding> guess;
  } cases[] = {
      {"the sample in UTF-8", kSample, Encoding::utf8},
      {"with a byte-order mark", "\xEF\xBB\xBF" + kSample, Encoding::utf8},
      {"in Windows-1251", encoded(kSample, "CP1251"), Encoding::windows_1251},
      {"in KOI8-R", encoded(kSample, "KOI8-R"), Encoding::koi8_r},
      {"in code page 866", encoded(kSample, "CP866"), Encoding::cp866},
      {"one line in Windows-1251", encoded("db_dan(\"ООО Ромашка\",5,\"Вега\")\r\n", "CP1251"),
       Encoding::windows_1251},
      {"one line in KOI8-R", encoded("db_dan(\"ООО Ромашка\",5,\"Вега\")\n", "KOI8-R"),
       Encoding::koi8_r},
      {"no byte past ASCII", "db_dan(\"A\",5,\"B\")\r\n", Encoding::cp866},
      // Short code page 866 ledgers stay code page 866.
      {"three lines of capitals in 866",
       encoded("db_dan(\"АЛЬФА\",5,\"БЕТА\")\r\ndb_dan(\"БЕТА\",5,\"ВЕГА\")\r\n"
               "db_dan(\"ВЕГА\",5,\"АЛЬФА\")\r\n",
               "CP866"),
       Encoding::cp866},
      {"one word in 866", encoded("db_dan(\"Ромашка\",5,\"A\")\r\n", "CP866"), Encoding::cp866},
      {"small letters in 866", encoded("db_dan(\"альфа\",5,\"бета\")\r\n", "CP866"),
       Encoding::cp866},
      // сап and рог in 866 happen to be well-formed UTF-8 (Mongolian, Tamil).
      {"866 that decodes as UTF-8", encoded("db_dan(\"сап\",5,\"рог\")\r\n", "CP866"),
       Encoding::cp866},
      // АЛЬФА in capitals reads as юлэтю in KOI8-R: either may be meant.
      {"capitals of one word in Windows-1251", encoded("db_dan(\"АЛЬФА\",5,\"B\")\r\n", "CP1251"),
       std::nullopt},
      // Export writes control bytes and box drawing as their glyphs.
      {"UTF-8 of code page 866's glyphs", "debtor,amount,creditor\r\n\"ООО ☺♥│┤▒\",5,\"╬╬\"\r\n",
       Encoding::utf8},
      {"UTF-8 with quotes and dashes", "db_dan(\"ООО «Вега» — юг\",5,\"Бета\")\r\n",
       Encoding::utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(guess_encoding(c.bytes), c.guess);
  }
}

TEST(EncodingGuess, NamesTheFirstBytePastAscii) {
  EncodingGuess guess;
  guess.add_line("db_dan(\"A\",5,\"B\")", 1);
  guess.add_line(encoded("db_dan(\"A\",5,\"Бета\")", "CP1251"), 2);
  EXPECT_EQ(guess.first_line(), 2u);
  EXPECT_EQ(guess.first_column(), 15u);
  // A byte-order mark on the first line is no letter.
  EncodingGuess marked;
  marked.add_line(
      "\xEF\xBB\xBF"
      "db_dan(\"A\",5,\"B\")",
      1);
  EXPECT_EQ(marked.first_line(), 0u);
  EXPECT_EQ(marked.guess(), Encoding::cp866);
}

// A UTF-8 ledger broken only past the first MiB is no UTF-8: validity is
// checked to the end, though the scores stop.
TEST(EncodingGuess, AByteThatBreaksUtf8AnywhereEndsIt) {
  EncodingGuess guess;
  const std::string line = "db_dan(\"Альфа\",5,\"Бета\")";
  for (int i = 0; i < 100'000; ++i) guess.add_line(line, static_cast<std::size_t>(i + 1));
  EXPECT_EQ(guess.guess(), Encoding::utf8);
  guess.add_line(encoded(line, "CP1251"), 100'001);
  EXPECT_NE(guess.guess(), Encoding::utf8);
}

}  // namespace
}  // namespace zachet::ledger
