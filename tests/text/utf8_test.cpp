/*
 * Runs a table of byte strings, each one sequence or a malformed one, through the decoder, the
 * validity check and the CP866 conversion, then takes chosen code points through the encoder and
 * back. The index passed to decode_utf8 is both input and output: it ends just past a decoded
 * sequence and stays put on failure. The last test pins how a character is printed in messages.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/cp866.h"

namespace zachet::text {
namespace {

TEST(Utf8, OnlyWellFormedUtf8Decodes) {
  const struct {
    const char* what;
    // Built from a literal, so the view ends at the first zero byte; a row containing one would
    // need an explicit length.
    std::string_view bytes;
    // Bad rows sit just over a limit: E0 9F BF carries 0x7FF, which fits in two bytes, and F4 90
    // 80 80 carries 0x110000.
    std::optional<char32_t> code_point;  // of the whole text, when valid
  } cases[] = {
      {"ASCII", "S", U'S'},
      {"smallest two-byte", "\xC2\x80", U'\u0080'},
      {"Cyrillic", "\xD0\x90", U'\u0410'},
      {"largest two-byte", "\xDF\xBF", U'\u07FF'},
      {"smallest three-byte", "\xE0\xA0\x80", U'\u0800'},
      {"last before the surrogates", "\xED\x9F\xBF", U'\uD7FF'},
      {"first after the surrogates", "\xEE\x80\x80", U'\uE000'},
      {"smallest four-byte", "\xF0\x90\x80\x80", U'\U00010000'},
      {"largest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
      {"two-byte overlong S", "\xC1\x93", std::nullopt},
      {"two-byte overlong zero", "\xC0\x80", std::nullopt},
      {"three-byte overlong S", "\xE0\x81\x93", std::nullopt},
      {"three-byte overlong U+07FF", "\xE0\x9F\xBF", std::nullopt},
      {"four-byte overlong S", "\xF0\x80\x81\x93", std::nullopt},
      {"four-byte overlong U+FFFF", "\xF0\x8F\xBF\xBF", std::nullopt},
      {"first surrogate", "\xED\xA0\x80", std::nullopt},
      {"last surrogate", "\xED\xBF\xBF", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"lead past F4", "\xF5\x80\x80\x80", std::nullopt},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt},
      {"FF", "\xFF", std::nullopt},
      {"stray continuation", "\x80", std::nullopt},
      {"truncated two-byte", "\xD0", std::nullopt},
      {"truncated three-byte", "\xE2\x82", std::nullopt},
      {"truncated four-byte", "\xF0\x90\x80", std::nullopt},
      {"ASCII where a continuation belongs", "\xC3\x41", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t i = 0;
    const auto decoded = decode_utf8(c.bytes, i);
    if (c.code_point) {
      EXPECT_EQ(decoded, c.code_point);
      EXPECT_EQ(i, c.bytes.size());
    } else {
      EXPECT_FALSE(is_valid_utf8(c.bytes));
      // Asserted for bad rows only, since valid text can also lack a CP866 form, as U+10FFFF does.
      EXPECT_FALSE(cp866_from_utf8(c.bytes));
      EXPECT_EQ(i, 0u);  // not moved past a bad sequence
    }
    EXPECT_EQ(is_valid_utf8(c.bytes), c.code_point.has_value());
    // The same inside other text: a bad sequence spoils the whole of it.
    std::string around = "a";
    around += c.bytes;
    // After a truncated row this byte lands where a continuation belongs: D0 then 62.
    around += 'b';
    EXPECT_EQ(is_valid_utf8(around), c.code_point.has_value());
  }
  EXPECT_TRUE(is_valid_utf8(""));
}

// Every length of sequence, and back through the decoder.
TEST(Utf8, EncodesWhatItDecodes) {
  // U+FFFD must return as an ordinary character, not count as a decoding failure.
  for (const char32_t cp : {U'A', U'\u00AB', U'\u0416', U'\u2014', U'\uFFFD', U'\U0001F600'}) {
    std::string text;
    append_utf8(text, cp);
    std::size_t i = 0;
    EXPECT_EQ(decode_utf8(std::string_view(text), i), cp);
    EXPECT_EQ(i, text.size());
  }
}

TEST(Utf8, ACharacterIsNamedAsItselfAndByItsCode) {
  // The code is padded to four hex digits, and U+1F600 keeps its five.
  EXPECT_EQ(character_and_code(U'\u00AB'), "\u00AB (U+00AB)");
  EXPECT_EQ(character_and_code(U'\U0001F600'), "\U0001F600 (U+1F600)");
  // What would not show, or would act on the terminal, by its code alone.
  EXPECT_EQ(character_and_code(U'\t'), "U+0009");
  EXPECT_EQ(character_and_code(U'\u0085'), "U+0085");
  // The right-to-left override would reorder the text shown after it.
  EXPECT_EQ(character_and_code(U'\u202E'), "U+202E");
}

}  // namespace
}  // namespace zachet::text
