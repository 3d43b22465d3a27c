/*
 * Carries out text output inside a rectangle of the screen. Text goes byte by byte from
 * write_bytes to write_byte, which sends it to put_glyph or write_new_line; both reach next_line,
 * and that calls scroll_up on the last row. Cursor positions are relative to the area, so bounds
 * are added at each cell access.
 */
#include "console/text_area.h"

#include <algorithm>

namespace zachet::console {

Position TextArea::screen_cursor() const {
  // Needs at least one row and one column, as clamp's upper bound must not fall below 0.
  const int row = std::clamp(cursor.row, 0, bounds.height - 1);
  const int column = std::clamp(cursor.column, 0, bounds.width - 1);
  return {bounds.top + row, bounds.left + column};
}

void scroll_up(Screen& screen, TextArea& area) {
  const Rectangle& r = area.bounds;
  // A row's cells lie side by side: each row moves up in one copy.
  if (r.height > 0 && r.width > 0) {
    for (int row = r.top; row + 1 < r.top + r.height; ++row)
      std::copy_n(&screen.at(row + 1, r.left), r.width, &screen.at(row, r.left));
    std::fill_n(&screen.at(r.top + r.height - 1, r.left), r.width, Cell{' ', area.attribute});
  }
  // Counted even when the area has no cells to move.
  ++area.scroll_count;
}

static void next_line(Screen& screen, TextArea& area) {
  area.cursor.column = 0;
  if (area.cursor.row >= area.bounds.height - 1) {
    area.cursor.row = area.bounds.height - 1;
    scroll_up(screen, area);
  } else {
    ++area.cursor.row;
  }
}

void write_new_line(Screen& screen, TextArea& area) {
  const Rectangle& r = area.bounds;
  // A row above the area has no cells to blank, but next_line still advances the cursor.
  if (area.cursor.row >= 0)
    for (int column = area.cursor.column; column < r.width; ++column)
      screen.at(r.top + area.cursor.row, r.left + column) = Cell{' ', area.attribute};
  next_line(screen, area);
}

void put_glyph(Screen& screen, TextArea& area, std::uint8_t byte) {
  const Rectangle& r = area.bounds;
  if (area.cursor.column >= r.width) return;  // past the end of a line that does not wrap
  if (area.cursor.row >= 0)
    screen.at(r.top + area.cursor.row, r.left + area.cursor.column) = Cell{byte, area.attribute};
  ++area.cursor.column;
  if (area.cursor.column == r.width && area.wrap) next_line(screen, area);
}

void write_byte(Screen& screen, TextArea& area, std::uint8_t byte) {
  switch (byte) {
    case '\n':
      write_new_line(screen, area);
      return;
    case '\r':
      return;
    case '\t':
      // Writes at least one blank: column 5 goes to 8, column 8 to 16. A wrap resets the column to
      // 0, which also ends the loop.
      do {
        put_glyph(screen, area, ' ');
      } while (area.cursor.column % 8 != 0 && area.cursor.column < area.bounds.width);
      return;
    default:
      put_glyph(screen, area, byte);
  }
}

void write_bytes(Screen& screen, TextArea& area, std::string_view text) {
  for (const char c : text) write_byte(screen, area, static_cast<std::uint8_t>(c));
}

}  // namespace zachet::console
