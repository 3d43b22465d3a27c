#include "console/glyph_table.h"

#include <gtest/gtest.h>

#include <utility>

#include "text/cp866.h"

namespace zachet::console {
namespace {

TEST(GlyphTable, KeepsGlyphsTheTerminalShows) {
  const auto table = glyph_table([](char32_t) { return true; });
  EXPECT_EQ(table, text::kCp866Glyphs);
}

TEST(GlyphTable, StandsInWithAsciiForTheRest) {
  const auto table = glyph_table([](char32_t glyph) { return glyph < 0x80; });
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // Space to tilde is the allowed range; a control character or DEL must not come out.
    EXPECT_GE(table[byte], U' ');
    EXPECT_LT(table[byte], 0x7FU);
  }
  const std::pair<int, char32_t> cases[] = {
      {'A', U'A'},  {0x00, U' '}, {0xC4, U'-'}, {0xB3, U'|'}, {0xDA, U'+'},
      {0x80, U'A'}, {0xA0, U'a'}, {0x01, U'*'}, {0x7F, U'*'}, {0xFF, U' '},
  };
  for (const auto& [byte, shown] : cases) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(table[byte], shown);
  }
}

}  // namespace
}  // namespace zachet::console
