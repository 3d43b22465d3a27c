/*
 * Maps a CP866 byte to a single ASCII character through ordered range tests, so a replaced glyph
 * still fills one cell.
 */
#include "console/ascii_stand_in.h"

#include "text/cp866.h"

namespace zachet::console {

char ascii_stand_in(unsigned char byte) {
  static constexpr char kCyrillic[] = "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA";
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte >= 0x80 && byte < 0xA0) return kCyrillic[byte - 0x80];
  // Bit 0x20 turns a letter to lower case and leaves the apostrophe (0x27) as it is: 0xA1 finds
  // 'B' and gives 'b'.
  if (byte >= 0xA0 && byte < 0xB0) return static_cast<char>(kCyrillic[byte - 0xA0 + 0] | 0x20);
  if (byte >= 0xE0 && byte < 0xF0) return static_cast<char>(kCyrillic[byte - 0xE0 + 16] | 0x20);
  if (byte == 0xF0 || byte == 0xF2) return 'E';
  if (byte == 0xF1 || byte == 0xF3) return 'e';
  if (byte == 0xF4) return 'I';
  if (byte == 0xF5) return 'i';
  if (byte == 0xF6) return 'U';
  if (byte == 0xF7) return 'u';
  if (byte == 0x00 || byte == 0xFF) return ' ';
  if (byte >= 0xB0 && byte <= 0xB2) return '#';
  if (byte >= 0xDB && byte <= 0xDF) return '#';
  // Shades and blocks have returned by now, so only line glyphs remain: 0xC4 gives '-', 0xB3 '|'
  // and 0xDA '+'.
  if (byte >= 0xB3 && byte < 0xDB) {
    const char32_t glyph = text::kCp866Glyphs[byte];
    // Pure horizontals and verticals; every other box glyph is a joint.
    if (glyph == U'\u2500' || glyph == U'\u2550') return '-';
    if (glyph == U'\u2502' || glyph == U'\u2551') return '|';
    return '+';
  }
  // Left over are 0x01-0x1F, 0x7F and 0xF8-0xFE.
  return '*';
}

}  // namespace zachet::console
