#include "sheets/name_text.h"

#include <algorithm>
#include <array>

#include "console/cp866.h"

namespace zachet::sheets {

namespace {

struct GlyphByte {
  char32_t glyph;
  unsigned char byte;
};

// Every byte whose glyph is not its own ASCII character (the zero byte's
// blank belongs to the blank), sorted by glyph.
constexpr std::size_t kGlyphBytes = 256 - 1 - (0x7F - 0x20);
constexpr std::array<GlyphByte, kGlyphBytes> kByGlyph = [] {
  std::array<GlyphByte, kGlyphBytes> table{};
  std::size_t n = 0;
  for (std::size_t byte = 1; byte < 256; ++byte) {
    if (byte >= 0x20 && byte < 0x7F) continue;
    GlyphByte entry{console::kCp866Glyphs[byte], static_cast<unsigned char>(byte)};
    std::size_t at = n++;
    for (; at > 0 && table[at - 1].glyph > entry.glyph; --at) table[at] = table[at - 1];
    table[at] = entry;
  }
  return table;
}();

constexpr bool all_glyphs_differ() {
  for (std::size_t i = 1; i < kByGlyph.size(); ++i)
    if (kByGlyph[i - 1].glyph == kByGlyph[i].glyph) return false;
  return true;
}
static_assert(all_glyphs_differ(), "a glyph must name one byte");

// The bytes of the glyphs below U+0800 (two bytes of UTF-8: the Cyrillic
// letters among them), looked up directly; 0 for none.
constexpr std::array<unsigned char, 0x800> kTwoByteGlyphs = [] {
  std::array<unsigned char, 0x800> table{};
  for (const GlyphByte& entry : kByGlyph)
    if (entry.glyph < 0x800) table[entry.glyph] = entry.byte;
  return table;
}();
static_assert(console::kCp866Glyphs['\r'] >= 0x800, "the carriage return is found the slow way");

}  // namespace

std::optional<unsigned char> cp866_byte_of(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  const auto* found =
      std::lower_bound(kByGlyph.begin(), kByGlyph.end(), code_point,
                       [](const GlyphByte& entry, char32_t cp) { return entry.glyph < cp; });
  if (found == kByGlyph.end() || found->glyph != code_point) return std::nullopt;
  return found->byte;
}

NameDecoding append_cp866_name(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x20 && lead < 0x7F) {  // most of a name, taken as it stands
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const unsigned cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      if (const unsigned char byte = kTwoByteGlyphs[cp]) {
        out.push_back(static_cast<char>(byte));
        i += 2;
        continue;
      }
    }
    const auto cp = console::decode_utf8(utf8, i);
    if (!cp) return {NameFault::not_utf8, 0};
    const auto byte = cp866_byte_of(*cp);
    if (!byte) return {NameFault::no_cp866_byte, *cp};
    if (*byte == '\r') return {NameFault::carriage_return, *cp};
    out.push_back(static_cast<char>(*byte));
  }
  return {};
}

}  // namespace zachet::sheets
