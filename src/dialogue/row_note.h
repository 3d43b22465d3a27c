#pragma once

#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace zachet::dialogue {

// A short text over one row of the screen, outside every window's output,
// such as a framed window's bottom line. The row's cells are put back as
// they were when it goes, so what follows sees the screen it would have
// seen without it; the windows' cursors never move.
class RowNote {
 public:
  RowNote(console::Console& console, console::Rectangle row) : console_(console), row_(row) {}
  ~RowNote() { restore(); }
  RowNote(const RowNote&) = delete;
  RowNote& operator=(const RowNote&) = delete;

  // Shows `text` (CP866) in place of any text before it, centred between
  // the row's ends as a frame's title is; the row's ends and attributes stay.
  void show(std::string_view text);
  // Puts the row's cells back, once.
  void restore() noexcept;

 private:
  console::Console& console_;
  console::Rectangle row_;
  std::vector<console::Cell> saved_;  // the row's cells, once a text has been shown
};

}  // namespace zachet::dialogue
