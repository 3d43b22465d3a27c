/*
 * Pins the byte that attribute builds from two colours: background in the high four bits,
 * foreground in the low four, so blue (1) under yellow (14) gives 0x1E.
 */
#include "console/colours.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zachet::console {
namespace {

// Every colour once at least; red and blue trade places in the ANSI order.
TEST(Colours, AttributeBytesFollowTheTextModeOrder) {
  // White as a background is 15, which also sets the top bit: with light magenta (13) it makes
  // 0xFD.
  const struct {
    Colour background;
    Colour foreground;
    std::uint8_t byte;
  } cases[] = {
      {Colour::black, Colour::light_grey, 0x07},     {Colour::black, Colour::white, 0x0F},
      {Colour::blue, Colour::yellow, 0x1E},          {Colour::green, Colour::light_red, 0x2C},
      {Colour::cyan, Colour::black, 0x30},           {Colour::red, Colour::light_cyan, 0x4B},
      {Colour::magenta, Colour::light_green, 0x5A},  {Colour::brown, Colour::light_blue, 0x69},
      {Colour::light_grey, Colour::dark_grey, 0x78}, {Colour::white, Colour::light_magenta, 0xFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(attribute(c.background, c.foreground), c.byte);
  }
}

}  // namespace
}  // namespace zachet::console
