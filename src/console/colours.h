#pragma once

// The sixteen text-mode colours and the attribute byte of a cell.

#include <cstdint>

namespace zachet::console {

// In text-mode order: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
enum class Colour : std::uint8_t {
  black,
  blue,
  green,
  cyan,
  red,
  magenta,
  brown,
  light_grey,
  dark_grey,
  light_blue,
  light_green,
  light_cyan,
  light_red,
  light_magenta,
  yellow,
  white,
};

// Background * 16 + foreground; a bright background sets the blink bit.
constexpr std::uint8_t attribute(Colour background, Colour foreground) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(background) << 4 |
                                   static_cast<unsigned>(foreground));
}

}  // namespace zachet::console
