/*
 * Overlays a text on one screen row and later restores the cells saved at the first show.
 */
#include "dialogue/row_note.h"

#include <cstdint>

namespace zachet::dialogue {

void RowNote::show(std::string_view text) {
  console::Screen& screen = console_.screen();
  // A later show must not save the earlier note as the original.
  if (saved_.empty()) {
    for (int column = row_.left; column < row_.left + row_.width; ++column)
      saved_.push_back(screen.at(row_.top, column));
  }
  const int room = row_.width - 2;
  const std::string_view shown = text.substr(0, static_cast<std::size_t>(room > 0 ? room : 0));
  // For width 80 and 20 characters at left 0, the text starts at column 30.
  const int first = row_.left + 1 + (row_.width - 1 - static_cast<int>(shown.size())) / 2;
  // Resetting the bytes first removes remains of a longer text.
  for (std::size_t i = 0; i < saved_.size(); ++i)
    screen.at(row_.top, row_.left + static_cast<int>(i)).byte = saved_[i].byte;
  int column = first;
  for (const char c : shown) screen.at(row_.top, column++).byte = static_cast<std::uint8_t>(c);
  console_.present();
}

void RowNote::restore() noexcept {
  console::Screen& screen = console_.screen();
  for (std::size_t i = 0; i < saved_.size(); ++i)
    screen.at(row_.top, row_.left + static_cast<int>(i)) = saved_[i];
  saved_.clear();
}

}  // namespace zachet::dialogue
