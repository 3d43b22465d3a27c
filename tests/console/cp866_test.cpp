/*
 * Checks the CP866 code page in both directions: the byte-to-glyph table, the lookup from a code
 * point back to a byte, the UTF-8 conversions, and the form in which file names are shown. The
 * conversion to CP866 gives no value for bad UTF-8 or for a character without a byte, while
 * showing a file name has an answer for bad bytes too and puts glyphs in their place.
 */
#include "console/cp866.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zachet::console {
namespace {

TEST(Cp866, GlyphsOfLandmarkBytes) {
  // Lower-case Cyrillic sits in two blocks with box drawing between them: 0xAF is п, and the next
  // letter, р, is 0xE0.
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0A, U'\u25D9'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u0410'}, {0x9F, U'\u042F'}, {0xA0, U'\u0430'},
      {0xAF, U'\u043F'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xD9, U'\u2518'},
      {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xE0, U'\u0440'}, {0xEF, U'\u044F'}, {0xF0, U'\u0401'},
      {0xF1, U'\u0451'}, {0xFC, U'\u2116'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(kCp866Glyphs[c.byte], c.glyph);
  }
}

TEST(Cp866, EveryByteHasItsOwnVisibleGlyph) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a space, the glyph that byte 0x20 already has.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = kCp866Glyphs[static_cast<std::size_t>(byte)];
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0));  // never a control
    EXPECT_TRUE(seen.insert(glyph).second);
  }
}

TEST(Cp866, ReverseLookupRoundTripsAndRefusesControls) {
  for (int byte = 0x20; byte < 256; ++byte) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(cp866_from_unicode(kCp866Glyphs[static_cast<std::size_t>(byte)]), byte);
  }
  EXPECT_EQ(cp866_from_unicode(U'\u263A'), 0x01);
  // Byte 0x0A has the glyph U+25D9, so the code point of a newline itself matches no byte.
  EXPECT_FALSE(cp866_from_unicode(U'\n'));
  EXPECT_FALSE(cp866_from_unicode(U'\u20AC'));  // euro sign: no byte
}

TEST(Cp866, CompileTimeLiteralsAreSingleBytes) {
  // constexpr forces the conversion into compilation; seven bytes of UTF-8 become four, one per
  // character.
  constexpr auto text = cp866(u8"Ая ё");
  EXPECT_EQ(text.view(), std::string_view("\x80\xEF\x20\xF1", 4));
}

TEST(Cp866, Utf8Conversions) {
  EXPECT_EQ(cp866_from_utf8("Фирма \"Вега\""),
            std::string("\x94\xA8\xE0\xAC\xA0 \"\x82\xA5\xA3\xA0\""));
  EXPECT_FALSE(cp866_from_utf8("\xE2\x82\xAC"));         // euro sign
  EXPECT_FALSE(cp866_from_utf8("\xD0"));                 // truncated sequence
  EXPECT_FALSE(cp866_from_utf8("\xC0\x20"));             // bad continuation
  EXPECT_EQ(utf8_from_cp866("\x1B[31m"), "\u2190[31m");  // ESC shows as a glyph
}

// A file name keeps its UTF-8 but never a byte that acts on a terminal:
// each byte of a control character, or of what is no UTF-8, is its glyph.
TEST(Cp866, AFileNameIsShownWithItsControlsAsGlyphs) {
  // Where the text goes on with 2J the literal is split, because a hex escape would take the 2 as
  // another digit. A C1 control is caught in both forms: C2 9B is valid UTF-8 for U+009B, yet both
  // of its bytes turn into glyphs.
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"db.txt", "db.txt"},
      {"\xD0\x91\xD0\xB0\xD0\xB7\xD0\xB0/db.txt", "\xD0\x91\xD0\xB0\xD0\xB7\xD0\xB0/db.txt"},
      {"\x1B]0;PWNED\x07", "\u2190]0;PWNED\u2022"},  // OSC setting the title, BEL
      {"a\rb\nc\td", "a\u266Ab\u25D9c\u25CBd"},
      {"\x7F", "\u2302"},
      {"\xC2\x9B"
       "2J",
       "\u252C\u042B"
       "2J"},  // CSI as UTF-8 (C1)
      {"\x9B"
       "2J",
       "\u042B"
       "2J"},  // CSI as one byte, no UTF-8
      {"\x80\xAB\xEC\xE4\xA0.txt", "\u0410\u043B\u044C\u0444\u0430.txt"},  // a CP866 name
      {"\xD0", "\u2568"},                                                  // cut short
      {"\xC2\xA0", "\xC2\xA0"},  // the first code point past the controls
  };
  for (const auto& c : cases) {
    // The trace shows the name as glyphs, so a failing case puts no raw control bytes into the
    // test log.
    SCOPED_TRACE(utf8_from_cp866(c.name));
    EXPECT_EQ(shown_file_name(c.name), c.shown);
  }
}

TEST(Cp866, OnlyWellFormedUtf8Decodes) {
  // An overlong form packs a value into more bytes than it needs: C1 93 gives 1 * 64 + 0x13 =
  // 0x53, the letter S, and must be refused although the arithmetic works.
  const struct {
    const char* what;
    std::string_view bytes;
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
    // Start index on the way in; after a success it stands just past the sequence, which the size
    // check relies on.
    std::size_t i = 0;
    const auto decoded = decode_utf8(c.bytes, i);
    if (c.code_point) {
      EXPECT_EQ(decoded, c.code_point);
      EXPECT_EQ(i, c.bytes.size());
    } else {
      EXPECT_FALSE(is_valid_utf8(c.bytes));
      EXPECT_FALSE(cp866_from_utf8(c.bytes));
      EXPECT_EQ(i, 0u);  // not moved past a bad sequence
    }
    EXPECT_EQ(is_valid_utf8(c.bytes), c.code_point.has_value());
    // The same inside other text: a bad sequence spoils the whole of it.
    std::string around = "a";
    around += c.bytes;
    // After a truncated sequence this b stands where a continuation byte is due, and it must not
    // pass for one.
    around += 'b';
    EXPECT_EQ(is_valid_utf8(around), c.code_point.has_value());
  }
  // Empty text holds no bad sequence and counts as valid.
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Cp866, AsciiStandInsArePrintable) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = ascii_stand_in(static_cast<unsigned char>(byte));
    // Both ends matter: 0x7F is DEL, a control, and so is everything below 0x20.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  }
  EXPECT_EQ(ascii_stand_in(0xDA), '+');
  EXPECT_EQ(ascii_stand_in(0xC4), '-');
  EXPECT_EQ(ascii_stand_in(0xB3), '|');
  EXPECT_EQ(ascii_stand_in(0x80), 'A');
  EXPECT_EQ(ascii_stand_in(0xEF), 'a');  // я
}

}  // namespace
}  // namespace zachet::console
