#pragma once

#include <cstdint>
#include <string>

#include "console/key.h"

namespace zachet::console {

// The text of an input and the editing position in it, without a screen.
class LineEdit {
 public:
  static constexpr std::size_t kCapacity = 127;

  const std::string& text() const { return text_; }
  // 0 before the first byte, text().size() behind the last.
  std::size_t position() const { return position_; }

  // The edits return whether the text changed.
  // Puts `byte` at the position and moves past it; nothing once the text is full.
  bool insert(std::uint8_t byte);
  bool delete_before();
  bool delete_at();

  void move_left();
  void move_right();
  void move_home();
  void move_end();

  // The editing keys: Left, Right, Home, End, Backspace, Delete and the bytes
  // of text (a tab among them); any other key changes nothing.
  bool press(Key key);

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace zachet::console
