/*
 * Runs ascii_stand_in over all 256 byte values and wants printable ASCII, space to tilde, for
 * each, then pins five box-drawing and Cyrillic bytes to exact characters.
 */
#include "console/ascii_stand_in.h"

#include <gtest/gtest.h>

namespace zachet::console {
namespace {

TEST(AsciiStandIn, IsPrintable) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = ascii_stand_in(static_cast<unsigned char>(byte));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F);
  }
  EXPECT_EQ(ascii_stand_in(0xDA), '+');
  EXPECT_EQ(ascii_stand_in(0xC4), '-');
  EXPECT_EQ(ascii_stand_in(0xB3), '|');
  EXPECT_EQ(ascii_stand_in(0x80), 'A');
  EXPECT_EQ(ascii_stand_in(0xEF), 'a');  // я
}

}  // namespace
}  // namespace zachet::console
