#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace zachet::text {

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

namespace cp866_detail {

// The glyphs all lie below U+2700: one page of 256 code points each, most
// of them empty, and a table of bytes for each page that has a glyph.
inline constexpr std::size_t kPages = 0x27;

constexpr std::size_t used_pages() {
  std::array<bool, kPages> used{};
  for (std::size_t byte = 1; byte < 256; ++byte) used[kCp866Glyphs[byte] >> 8] = true;
  std::size_t n = 0;
  for (const bool u : used) n += u ? 1 : 0;
  return n;
}

// Page 0 of `bytes` is the empty one; byte 0 stands for none, since the zero
// byte's blank belongs to the blank.
struct ByteTable {
  std::array<std::uint8_t, kPages> page_of{};
  std::array<std::array<unsigned char, 256>, 1 + used_pages()> bytes{};
};

inline constexpr ByteTable kByteOfGlyph = [] {
  ByteTable table{};
  std::uint8_t next = 1;
  for (std::size_t byte = 1; byte < 256; ++byte) {
    const char32_t glyph = kCp866Glyphs[byte];
    std::uint8_t& page = table.page_of[glyph >> 8];
    if (page == 0) page = next++;
    table.bytes[page][glyph & 0xFF] = static_cast<unsigned char>(byte);
  }
  return table;
}();

}  // namespace cp866_detail

// The byte whose glyph is the given code point, if any. Printable ASCII maps
// to itself; control code points have no byte (they are keys, not glyphs).
constexpr std::optional<unsigned char> cp866_from_unicode(char32_t code_point) {
  using cp866_detail::kByteOfGlyph;
  if (code_point >= cp866_detail::kPages * 256) return std::nullopt;
  const unsigned char byte =
      kByteOfGlyph.bytes[kByteOfGlyph.page_of[code_point >> 8]][code_point & 0xFF];
  if (byte == 0) return std::nullopt;
  return byte;
}

static_assert(
    [] {
      for (std::size_t byte = 1; byte < 256; ++byte)
        if (cp866_from_unicode(kCp866Glyphs[byte]) != byte) return false;
      return true;
    }(),
    "every byte but the zero byte has a glyph of its own");

// Decodes UTF-8 into CP866; nullopt when the text is not valid UTF-8 or holds
// a character without a CP866 byte.
std::optional<std::string> cp866_from_utf8(std::string_view utf8);

// Encodes the glyphs of CP866 bytes as UTF-8 (control bytes as glyphs).
std::string utf8_from_cp866(std::string_view bytes);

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

}  // namespace zachet::text
