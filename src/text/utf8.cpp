/*
 * Checks and writes UTF-8, and words a character for a message. The check leans on decode_utf8 to
 * move the index; the writer checks nothing itself, so a surrogate would be written as three
 * bytes.
 */
#include "text/utf8.h"

#include <cstdio>

namespace zachet::text {

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!decode_utf8(text, i)) return false;
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  const char32_t cp = code_point;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  // The last six bits end every form longer than one byte: U+00AB gives C2 AB.
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

std::string character_and_code(char32_t code_point) {
  // Room for "U+", eight hex digits and the closing zero; small codes are padded to four digits,
  // as U+000A.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
  // Controls, the C1 controls and the marks that reorder a line do not show.
  const bool shows = code_point >= 0xA0 && (code_point < 0x2028 || code_point > 0x202E) &&
                     (code_point < 0x2066 || code_point > 0x2069);
  if (!shows) return code;
  std::string text;
  append_utf8(text, code_point);
  return text + " (" + code + ")";
}

}  // namespace zachet::text
