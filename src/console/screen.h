/*
 * Holds the character screen in memory as a fixed grid of cells that compare by value. Code draws
 * by assigning through at, and two whole screens can be compared with ==.
 */
#pragma once

#include <array>
#include <cstdint>

namespace zachet::console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One character cell: a code page 866 byte and a text-mode attribute
// (background * 16 + foreground).
struct Cell {
  std::uint8_t byte = ' ';
  // By the formula above, background 0 and foreground 7.
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Rectangle {
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;
  // The far edges are outside: left 10 and width 5 take columns 10 to 14.
  bool contains(int row, int column) const {
    return row >= top && row < top + height && column >= left && column < left + width;
  }
};

class Screen {
 public:
  // Indices are not checked, so row must be 0 to 24 and column 0 to 79.
  Cell& at(int row, int column) {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  std::array<std::array<Cell, kColumns>, kRows> cells_{};
};

}  // namespace zachet::console
