#pragma once

// The code point the terminal shows for each CP866 byte.

#include <array>

#include "console/ascii_stand_in.h"
#include "text/cp866.h"

namespace zachet::console {

// The code point shown for each byte: its glyph where `shows` says the
// terminal can show it, else a plain ASCII stand-in.
template <class Shows>
std::array<char32_t, 256> glyph_table(Shows shows) {
  std::array<char32_t, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const char32_t glyph = text::kCp866Glyphs[byte];
    table[byte] = shows(glyph)
                      ? glyph
                      : static_cast<char32_t>(ascii_stand_in(static_cast<unsigned char>(byte)));
  }
  return table;
}

}  // namespace zachet::console
