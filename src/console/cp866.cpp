/*
 * Converts text between CP866 and UTF-8 and picks ASCII replacements for single glyphs. Both
 * directions rest on the kCp866Glyphs table, and the UTF-8 readers share decode_utf8, which moves
 * the index only on success. Decoding into CP866 is all or nothing, while showing a file name
 * accepts any bytes.
 */
#include "console/cp866.h"

namespace zachet::console {

char ascii_stand_in(unsigned char byte) {
  static constexpr char kCyrillic[] = "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA";
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte >= 0x80 && byte < 0xA0) return kCyrillic[byte - 0x80];
  if (byte >= 0xA0 && byte < 0xB0) return static_cast<char>(kCyrillic[byte - 0xA0 + 0] | 0x20);
  // The lower-case alphabet is split in CP866, so its second half starts at letter 16: 0xE0 finds
  // 'R' and gives 'r'.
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
  if (byte >= 0xB3 && byte < 0xDB) {
    const char32_t glyph = kCp866Glyphs[byte];
    // Pure horizontals and verticals; every other box glyph is a joint.
    if (glyph == U'\u2500' || glyph == U'\u2550') return '-';
    if (glyph == U'\u2502' || glyph == U'\u2551') return '|';
    return '+';
  }
  return '*';
}

bool is_valid_utf8(std::string_view text) {
  // decode_utf8 advances the index itself; empty text counts as valid.
  for (std::size_t i = 0; i < text.size();)
    if (!decode_utf8(text, i)) return false;
  return true;
}

std::optional<std::string> cp866_from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = decode_utf8(utf8, i);
    if (!cp) return std::nullopt;
    // Taken before the table lookup, which has no byte for control codes and would refuse a line
    // feed.
    if (*cp < 0x80) {
      out.push_back(static_cast<char>(*cp));  // ASCII, control bytes included
      continue;
    }
    const auto byte = cp866_from_unicode(*cp);
    // One character without a byte discards the whole result; U+0416, for example, has one and
    // becomes 0x86.
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string shown_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    // Decoding works on a copy, so the start of the sequence is still known afterwards.
    std::size_t next = i;
    const auto cp = decode_utf8(name, next);
    const bool control = cp && (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0));
    if (cp && !control) {
      out.append(name.substr(i, next - i));
    } else {
      // A failed decode leaves the index in place; taking one byte keeps the loop moving and lets
      // the next byte start a fresh sequence.
      if (!cp) next = i + 1;
      // A C1 control such as C2 9B is two bytes and so shows as two glyphs.
      out += utf8_from_cp866(name.substr(i, next - i));
    }
    i = next;
  }
  return out;
}

std::string utf8_from_cp866(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Through unsigned char, since a plain char may be negative and would index outside the table.
    const char32_t cp = kCp866Glyphs[static_cast<unsigned char>(c)];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // U+0410, from byte 0x80, becomes D0 90.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are enough, as the table holds nothing above U+FFFF: U+2502 becomes E2 94 82.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace zachet::console
