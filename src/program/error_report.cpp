/*
 * Draws the report of a run-time error at the foot of the console's screen and holds it there
 * until a key arrives. The caller supplies the message text, and the position in the program is
 * shown only when the error carries one.
 */
#include "program/error_report.h"

#include <string>

#include "console/colours.h"
#include "console/integer_text.h"

namespace zachet::program {

namespace {

using console::attribute;
using console::Colour;

// Digits, then blanks to fill five characters.
std::string number_field(unsigned value) {
  // 17 becomes "17" and three blanks; a number of five digits or more gets none.
  std::string text = console::integer_text(value);
  if (text.size() < 5) text.append(5 - text.size(), ' ');
  return text;
}

}  // namespace

void show_report(console::Console& console, const RunTimeError& error, std::string_view message) {
  console::Screen& screen = console.screen();
  console::TextArea area;
  area.bounds = console::Rectangle{0, 0, console::kRows, console::kColumns};
  area.attribute = attribute(Colour::black, Colour::light_grey);
  area.cursor = console::Position{console::kRows - 1, 0};

  // Starting in the last row, each of the three new lines moves the screen up by one.
  write_new_line(screen, area);
  write_bytes(screen, area, "TALVEN ERROR");
  if (error.call_site) {
    write_bytes(screen, area, "  Module:");
    write_bytes(screen, area, kModuleName);
    write_bytes(screen, area, "  Pos:");
    write_bytes(screen, area, number_field(*error.call_site));
  }
  write_new_line(screen, area);
  // The message must keep to its one row, or the report would outgrow its three.
  area.wrap = false;
  write_bytes(screen, area, "Message:");
  write_bytes(screen, area, number_field(error.number));
  write_bytes(screen, area, message);
  area.wrap = true;
  write_new_line(screen, area);
  // A key pressed before the report was drawn must not dismiss it.
  console.discard_typeahead();
  area.attribute = attribute(Colour::black, Colour::white);
  write_bytes(screen, area, "Press the SPACE bar");
  console.wait_key(area.screen_cursor());
}

}  // namespace zachet::program
