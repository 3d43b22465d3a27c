#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::text {

// The bytes some editors put before UTF-8 text to say what it is.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The code point of the UTF-8 sequence at text[i], moving `i` past it.
// Nullopt, `i` unmoved, for anything but the shortest form of a Unicode
// scalar value: an overlong form (C0 80 must not pass for a zero byte), a
// surrogate U+D800..DFFF, past U+10FFFF, a stray, missing or truncated
// continuation byte.
template <class Char>
constexpr std::optional<char32_t> decode_utf8(std::basic_string_view<Char> text, std::size_t& i) {
  const auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The second byte's range is narrower after some leads (the Unicode
  // table of well-formed sequences).
  unsigned low = 0x80;
  unsigned high = 0xBF;
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF above
  } else {
    return std::nullopt;
  }
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  i += length;
  return cp;
}

// Whether the text is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// A character as a message names it: itself where it shows, then its code,
// as « (U+00AB); a control character or an invisible one by its code alone.
std::string character_and_code(char32_t code_point);

}  // namespace zachet::text
