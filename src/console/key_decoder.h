#pragma once

// What the terminal delivers, as the program's keys.

#include <cstdint>

#include "console/cp866.h"
#include "console/curses_include.h"
#include "console/key.h"

namespace zachet::console {

// What one piece of terminal input means to the program.
enum class InputKind { key, resize, unmappable, ignored };

struct Input {
  InputKind kind = InputKind::ignored;
  Key key{};
  friend bool operator==(const Input&, const Input&) = default;
};

constexpr Input key_input(Key key) {
  return {InputKind::key, key};
}

// A character as wget_wch delivers it.
constexpr Input decode_character(char32_t character) {
  switch (character) {
    case U'\r':
    case U'\n':
      return key_input(plain_key(keys::kEnter));
    case 0x7F:
    case 0x08:
      return key_input(plain_key(keys::kBackspace));
    case 0x00:
      return {};  // byte 0 means an extended key; Ctrl-@ is none
    default:
      break;
  }
  if (character < 0x20) return key_input(plain_key(static_cast<std::uint8_t>(character)));
  const auto byte = cp866_from_unicode(character);
  // A typed glyph of a control byte (such as ♪ for 0x0D) would read as that
  // control key: it is refused like a character without a byte.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return {InputKind::unmappable, {}};
  return key_input(plain_key(*byte));
}

// A key code as wget_wch delivers it with KEY_CODE_YES.
constexpr Input decode_function_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return key_input(extended_key(static_cast<std::uint8_t>(keys::kScanF1 + code - KEY_F(1))));
  switch (code) {
    case KEY_F(11):
      return key_input(extended_key(keys::kScanF11));
    case KEY_F(12):
      return key_input(extended_key(keys::kScanF12));
    case KEY_ENTER:
      return key_input(plain_key(keys::kEnter));
    case KEY_BACKSPACE:
      return key_input(plain_key(keys::kBackspace));
    case KEY_LEFT:
      return key_input(extended_key(keys::kScanLeft));
    case KEY_RIGHT:
      return key_input(extended_key(keys::kScanRight));
    case KEY_UP:
      return key_input(extended_key(keys::kScanUp));
    case KEY_DOWN:
      return key_input(extended_key(keys::kScanDown));
    case KEY_HOME:
    case KEY_A1:  // keypad 7
      return key_input(extended_key(keys::kScanHome));
    case KEY_END:
    case KEY_C1:  // keypad 1
      return key_input(extended_key(keys::kScanEnd));
    case KEY_PPAGE:
    case KEY_A3:  // keypad 9
      return key_input(extended_key(keys::kScanPageUp));
    case KEY_NPAGE:
    case KEY_C3:  // keypad 3
      return key_input(extended_key(keys::kScanPageDown));
    case KEY_IC:
      return key_input(extended_key(keys::kScanInsert));
    case KEY_DC:
      return key_input(extended_key(keys::kScanDelete));
    case KEY_RESIZE:
      return {InputKind::resize, {}};
    default:
      return {};
  }
}

}  // namespace zachet::console
