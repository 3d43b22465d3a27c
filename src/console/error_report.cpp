/*
 * Writes a run-time error to the console's screen through one TextArea, whose cursor, attribute
 * and wrap setting carry over from one write to the next, then waits for a key.
 */
#include "console/error_report.h"

#include <string>

#include "console/integer_text.h"

namespace zachet::console {

namespace {

// Digits, then blanks to fill five characters.
std::string number_field(unsigned value) {
  // 7 becomes "7" and four blanks; five or more digits stay whole, with no blank after them.
  std::string text = integer_text(value);
  if (text.size() < 5) text.append(5 - text.size(), ' ');
  return text;
}

void write(Screen& screen, TextArea& area, std::string_view text) {
  for (const char c : text) write_byte(screen, area, static_cast<std::uint8_t>(c));
}

}  // namespace

void show_report(Console& console, const RunTimeError& error, std::string_view message) {
  Screen& screen = console.screen();
  TextArea area;
  area.bounds = Rectangle{0, 0, kRows, kColumns};
  area.attribute = 0x07;
  area.cursor = Position{kRows - 1, 0};

  write_new_line(screen, area);
  write(screen, area, "TALVEN ERROR");
  if (error.call_site) {
    write(screen, area, "  Module:");
    write(screen, area, kModuleName);
    write(screen, area, "  Pos:");
    write(screen, area, number_field(*error.call_site));
  }
  write_new_line(screen, area);
  // Wrapping is off for the message line only.
  area.wrap = false;
  write(screen, area, "Message:");
  write(screen, area, number_field(error.number));
  write(screen, area, message);
  area.wrap = true;
  write_new_line(screen, area);
  // Keys typed before the report appeared must not answer its prompt.
  console.discard_typeahead();
  area.attribute = 0x0F;
  write(screen, area, "Press the SPACE bar");
  console.wait_key(area.screen_cursor());
}

}  // namespace zachet::console
