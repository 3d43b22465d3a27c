/*
 * Redraws an input by replaying it through write_byte and noting the place before each byte, so
 * wrapping, tabs and scrolling need no arithmetic here.
 */
#include "console/line_echo.h"

namespace zachet::console {

LineEcho::LineEcho(Screen& screen, TextArea& area)
    : screen_(screen), area_(area), places_{place_of(area.cursor)} {}

LineEcho::Place LineEcho::place_of(Position cell) const {
  return {cell.row + area_.scroll_count, cell.column};
}

Position LineEcho::cell_of(Place place) const {
  return {place.line - area_.scroll_count, place.column};
}

void LineEcho::show(std::string_view text) {
  const Place old_end = places_.back();
  places_.resize(1);
  area_.cursor = cell_of(places_.front());
  for (const char c : text) {
    write_byte(screen_, area_, static_cast<std::uint8_t>(c));
    places_.push_back(place_of(area_.cursor));
  }
  // If the new text ends at or behind the old end, the loop does not run.
  blank(places_.back(), old_end);
}

void LineEcho::blank(Place from, Place to) {
  const Rectangle& r = area_.bounds;
  for (Place p = from; p < to;) {
    const Position cell = cell_of(p);
    // Lines scrolled off the top give negative rows and are skipped.
    if (cell.row >= 0 && cell.column < r.width)
      screen_.at(r.top + cell.row, r.left + cell.column) = Cell{' ', area_.attribute};
    if (++p.column >= r.width) p = {p.line + 1, 0};
  }
}

Position LineEcho::cursor_at(std::size_t offset) const {
  const Position cell = cell_of(places_[offset]);
  return cell.row < 0 ? Position{0, 0} : cell;
}

}  // namespace zachet::console
