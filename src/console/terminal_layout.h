#pragma once

// What of the 25 x 80 screen a terminal of some size shows.

#include <cstddef>
#include <string_view>

#include "console/screen.h"
#include "text/cp866.h"

namespace zachet::console {

// What of the 25 x 80 screen a terminal of the given size shows.
struct Layout {
  int rows = 0;       // screen rows drawn
  int columns = 0;    // screen columns drawn
  bool note = false;  // the last terminal row says the terminal is too small
  friend bool operator==(const Layout&, const Layout&) = default;
};

constexpr Layout layout_for(int lines, int columns) {
  if (lines <= 0 || columns <= 0) return {};
  const bool small = lines < kRows || columns < kColumns;
  const int rows = small ? lines - 1 : kRows;
  return {rows < kRows ? rows : kRows, columns < kColumns ? columns : kColumns, small};
}

// In CP866, one byte a column, drawn through the glyph table as the cells are.
inline constexpr auto kTooSmallNote = text::cp866(u8"Терминал мал: нужно 80x25");

constexpr std::string_view too_small_note(int columns) {
  if (columns <= 0) return {};
  return kTooSmallNote.view().substr(0, static_cast<std::size_t>(columns));
}

}  // namespace zachet::console
