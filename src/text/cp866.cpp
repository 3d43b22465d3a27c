/*
 * Converts whole strings between UTF-8 and code page 866 through the glyph table and its inverse.
 * The two ways differ for control bytes: reading UTF-8 keeps them, writing it turns them into
 * glyphs, so a line feed comes back as U+25D9.
 */
#include "text/cp866.h"

namespace zachet::text {

std::optional<std::string> cp866_from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = decode_utf8(utf8, i);
    if (!cp) return std::nullopt;
    if (*cp < 0x80) {
      // The glyph lookup has no byte for control code points and would refuse them.
      out.push_back(static_cast<char>(*cp));  // ASCII, control bytes included
      continue;
    }
    const auto byte = cp866_from_unicode(*cp);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string utf8_from_cp866(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const char32_t cp = kCp866Glyphs[static_cast<unsigned char>(c)];
    if (cp < 0x80) {
      // U+0416 takes two bytes, D0 96; three are enough for every glyph, as all lie below U+2700.
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace zachet::text
