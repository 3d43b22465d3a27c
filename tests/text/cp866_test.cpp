/*
 * Checks the CP866 glyph table, its reverse lookup and the conversions to and from UTF-8 built
 * around them. Known bytes pin the table first; the later tests then use the table itself as the
 * reference for the lookup. In this table control bytes have visible glyphs, so a byte and the
 * control character of the same number are different things here.
 */
#include "text/cp866.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "text/shown_file_name.h"

namespace zachet::text {
namespace {

TEST(Cp866, GlyphsOfLandmarkBytes) {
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
  // Byte 0 is left out because it shows as a space, as 0x20 does, and would fail the uniqueness
  // check.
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
  // Byte 0x0A has a glyph, U+25D9, but the newline character is not that glyph and so has no byte.
  EXPECT_FALSE(cp866_from_unicode(U'\n'));
  EXPECT_FALSE(cp866_from_unicode(U'\u20AC'));  // euro sign: no byte
}

// The table against a scan of the glyphs, the way the lookup was made before
// it was a table, on every code point below U+3000 (all glyphs lie below).
TEST(Cp866, ReverseTableAgreesWithAScanOfTheGlyphs) {
  // ASCII answers for itself and controls are refused before the scan. The scan starts at 1, since
  // the space of byte 0 already belongs to 0x20.
  const auto scanned = [](char32_t code_point) -> std::optional<unsigned char> {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
    if (code_point < 0x20 || code_point == 0x7F) return std::nullopt;
    for (std::size_t i = 1; i < 256; ++i) {
      if (i >= 0x20 && i < 0x7F) continue;
      if (kCp866Glyphs[i] == code_point) return static_cast<unsigned char>(i);
    }
    return std::nullopt;
  };
  for (char32_t cp = 0; cp < 0x3000; ++cp) {
    if (cp866_from_unicode(cp) != scanned(cp)) {
      // Stop at the first difference, or a broken table would report thousands.
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
      return;
    }
  }
  for (const char32_t glyph : kCp866Glyphs) EXPECT_LT(glyph, 0x3000u);
  // Code points past the compared range, up to values beyond Unicode, must be refused rather than
  // looked up out of bounds.
  for (const char32_t cp :
       {0x3000u, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_EQ(cp866_from_unicode(cp), std::nullopt) << std::hex << static_cast<unsigned>(cp);
}

TEST(Cp866, CompileTimeLiteralsAreSingleBytes) {
  // constexpr makes the compiler do the conversion: seven bytes of UTF-8 become four, one for each
  // character.
  constexpr auto text = cp866(u8"Ая ё");
  EXPECT_EQ(text.view(), std::string_view("\x80\xEF\x20\xF1", 4));
}

TEST(Cp866, Utf8Conversions) {
  EXPECT_EQ(cp866_from_utf8("Фирма \"Вега\""),
            std::string("\x94\xA8\xE0\xAC\xA0 \"\x82\xA5\xA3\xA0\""));
  EXPECT_FALSE(cp866_from_utf8("\xE2\x82\xAC"));         // euro sign
  // 0xD0 opens a two-byte sequence, but the text ends there.
  EXPECT_FALSE(cp866_from_utf8("\xD0"));                 // truncated sequence
  EXPECT_FALSE(cp866_from_utf8("\xC0\x20"));             // bad continuation
  // A raw ESC would start a colour sequence on a real terminal; as an arrow the text is only
  // shown.
  EXPECT_EQ(utf8_from_cp866("\x1B[31m"), "\u2190[31m");  // ESC shows as a glyph
}

}  // namespace
}  // namespace zachet::text
