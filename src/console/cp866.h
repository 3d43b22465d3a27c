#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::console {

// The text-mode glyph of every code page 866 byte, as a Unicode code point.
// 0x00 shows as a blank; 0x01-0x1F and 0x7F show their classic glyphs.
inline constexpr std::array<char32_t, 256> kCp866Glyphs = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
  for (std::size_t i = 0; i < 32; ++i) t[i] = low[i];
  for (std::size_t i = 0x20; i < 0x7F; ++i) t[i] = static_cast<char32_t>(i);
  t[0x7F] = U'\u2302';
  for (std::size_t i = 0; i < 32; ++i) t[0x80 + i] = U'\u0410' + static_cast<char32_t>(i);  // А..Я
  for (std::size_t i = 0; i < 16; ++i) t[0xA0 + i] = U'\u0430' + static_cast<char32_t>(i);  // а..п
  for (std::size_t i = 0; i < 16; ++i) t[0xE0 + i] = U'\u0440' + static_cast<char32_t>(i);  // р..я
  constexpr char32_t box[48] = {
      U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
      U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
      U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
      U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
      U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
      U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580'};
  for (std::size_t i = 0; i < 48; ++i) t[0xB0 + i] = box[i];
  constexpr char32_t high[16] = {U'\u0401', U'\u0451', U'\u0404', U'\u0454', U'\u0407', U'\u0457',
                                 U'\u040E', U'\u045E', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A',
                                 U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0'};
  for (std::size_t i = 0; i < 16; ++i) t[0xF0 + i] = high[i];
  return t;
}();

// The byte whose glyph is the given code point, if any. Printable ASCII maps
// to itself; control code points have no byte (they are keys, not glyphs).
constexpr std::optional<unsigned char> cp866_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  if (code_point < 0x20 || code_point == 0x7F) return std::nullopt;
  for (std::size_t i = 1; i < 256; ++i) {
    if (i >= 0x20 && i < 0x7F) continue;
    if (kCp866Glyphs[i] == code_point) return static_cast<unsigned char>(i);
  }
  return std::nullopt;
}

// A plain ASCII stand-in for a glyph that the terminal's character set lacks.
char ascii_stand_in(unsigned char byte);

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

// Decodes UTF-8 into CP866; nullopt when the text is not valid UTF-8 or holds
// a character without a CP866 byte.
std::optional<std::string> cp866_from_utf8(std::string_view utf8);

// Encodes the glyphs of CP866 bytes as UTF-8 (control bytes as glyphs).
std::string utf8_from_cp866(std::string_view bytes);

// A file name for a message on a terminal: its UTF-8 characters as they
// are, but each byte of a control character (C0, DEL, C1) or of what is no
// UTF-8 as the glyph utf8_from_cp866 gives it, so that no byte of it acts
// on the terminal.
std::string shown_file_name(std::string_view name);

// A fixed CP866 text made at compile time from a UTF-8 literal.
template <std::size_t N>
struct Cp866Text {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
  constexpr operator std::string_view() const { return view(); }
};

// cp866(u8"...") converts at compile time; a character without a CP866
// byte (or a control character) does not compile.
template <std::size_t N>
consteval Cp866Text<N> cp866(const char8_t (&utf8)[N]) {
  Cp866Text<N> out;
  const std::u8string_view text(utf8, N - 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto cp = decode_utf8(text, i);
    if (!cp) throw "not valid UTF-8";
    const auto byte = cp866_from_unicode(*cp);
    if (!byte) throw "character without a code page 866 byte";
    out.bytes[out.size++] = static_cast<char>(*byte);
  }
  return out;
}

}  // namespace zachet::console
