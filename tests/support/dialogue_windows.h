#pragma once

#include <string_view>

#include "console/colours.h"
#include "console/console.h"

namespace zachet::testing {

// The two windows the dialogue makes, for tests that need its layout: the
// panel over the whole screen and the framed dialogue window.
inline constexpr console::WindowSpec kPanelWindow{
    .number = 1,
    .screen_attribute = console::attribute(console::Colour::blue, console::Colour::light_grey),
    .frame_attribute = console::attribute(console::Colour::blue, console::Colour::light_grey),
    .top = 0,
    .left = 0,
    .height = 25,
    .width = 80};

constexpr console::WindowSpec dialogue_window(std::string_view title) {
  return {.number = 2,
          .screen_attribute = console::attribute(console::Colour::green, console::Colour::blue),
          .frame_attribute = console::attribute(console::Colour::green, console::Colour::light_red),
          .title = title,
          .top = 3,
          .left = 5,
          .height = 20,
          .width = 70};
}

}  // namespace zachet::testing
