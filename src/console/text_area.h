#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace zachet::console {

// Where output lands: a rectangle of the screen, its attribute and cursor
// (relative to the rectangle). A window's usable area is one; the error
// report and the device prompt use the whole screen as one. A cursor row
// above the area (a line echo whose start scrolled off) takes no cells but
// moves on as usual.
struct TextArea {
  Rectangle bounds;
  std::uint8_t attribute = 0x07;
  Position cursor;
  // Without wrap, bytes past the last column are dropped.
  bool wrap = true;
  // How often the area has scrolled; lets the line editor follow its text.
  int scroll_count = 0;

  // The cursor on the screen, kept inside the area.
  Position screen_cursor() const;
};

// Writes one byte as the text output rules say: line feed is a new line,
// tab fills blanks to the next multiple of 8, carriage return is dropped,
// anything else shows its glyph; filling the last column wraps at once.
void write_byte(Screen& screen, TextArea& area, std::uint8_t byte);

// write_byte for each byte of a text.
void write_bytes(Screen& screen, TextArea& area, std::string_view text);

// Blanks the rest of the cursor's line and moves to the next line,
// scrolling on the last one.
void write_new_line(Screen& screen, TextArea& area);

// Moves the area's rows up by one; the new last row is blank.
void scroll_up(Screen& screen, TextArea& area);

// Shows a byte's glyph at the cursor and advances it.
void put_glyph(Screen& screen, TextArea& area, std::uint8_t byte);

}  // namespace zachet::console
