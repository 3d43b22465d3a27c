#pragma once

#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/text_area.h"

namespace zachet::console {

// An input's text on screen from the cell where the input began, written by
// the rules of any text (a tab fills blanks to the next tab stop), wrapping
// and scrolling with the area.
class LineEcho {
 public:
  LineEcho(Screen& screen, TextArea& area);

  // Writes `text` over the text shown before and blanks what that covered
  // beyond it.
  void show(std::string_view text);

  // The cell before byte `offset` of the text shown last (its size: behind
  // it); the area's first cell when that cell has scrolled off.
  Position cursor_at(std::size_t offset) const;

 private:
  // A cell counted from the area's first row before any scroll, so that
  // scrolling leaves it where it is.
  struct Place {
    int line = 0;
    int column = 0;
    // clang-tidy 14 takes the defaulted comparison's 0 for a null pointer.
    friend auto operator<=>(const Place&, const Place&) = default;  // NOLINT(modernize-use-nullptr)
  };

  Place place_of(Position cell) const;
  Position cell_of(Place place) const;
  void blank(Place from, Place to);

  Screen& screen_;
  TextArea& area_;
  // Where each byte of the shown text begins, then where it ends.
  std::vector<Place> places_;
};

}  // namespace zachet::console
