#include "text/letter_case.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace zachet::text {
namespace {

// Each byte folds to the byte of its glyph's small letter (Ё and ё to е),
// worked out from the code points rather than from the byte layout.
TEST(LetterCase, EachCapitalFoldsToItsSmallLetter) {
  for (std::size_t byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char32_t small = kCp866Glyphs[byte];
    if (small >= U'A' && small <= U'Z') small += 0x20;
    if (small >= U'\u0410' && small <= U'\u042F') small += 0x20;  // А..Я
    if (small >= U'\u0400' && small <= U'\u040F') small += 0x50;  // Ѐ..Џ
    if (small == U'\u0451') small = U'\u0435';                    // ё
    const auto expected = byte == 0 ? 0 : cp866_from_unicode(small).value_or(0);
    EXPECT_EQ(kFoldedLetters[byte], expected);
  }
  EXPECT_EQ(folded_letter('\x85'), '\xA5');  // Е
  EXPECT_EQ(folded_letter('\xF0'), '\xA5');  // Ё
}

}  // namespace
}  // namespace zachet::text
