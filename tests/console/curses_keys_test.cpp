/*
 * Follows a curses key code through two steps: function_key_of translates it, and
 * decode_function_key makes the Input. Cursor and editing keys come out as extended keys with PC
 * scan codes, Enter and Backspace as plain bytes, and a resize as a kind of its own, while codes
 * such as the mouse are ignored.
 */
#include <gtest/gtest.h>

#include <utility>

#include "console/curses_include.h"
#include "console/curses_terminal.h"
#include "console/key_decoder.h"

namespace zachet::console {
namespace {

TEST(CursesKeyCodes, AreThePcKeys) {
  // Several codes share one result: the keypad corner A1, Find and shifted Home all give 71, as
  // Home does. F10 is 68, but F11 continues at 133.
  const std::pair<int, Input> cases[] = {
      {KEY_LEFT, key_input(extended_key(75))},     {KEY_RIGHT, key_input(extended_key(77))},
      {KEY_UP, key_input(extended_key(72))},       {KEY_DOWN, key_input(extended_key(80))},
      {KEY_HOME, key_input(extended_key(71))},     {KEY_END, key_input(extended_key(79))},
      {KEY_PPAGE, key_input(extended_key(73))},    {KEY_NPAGE, key_input(extended_key(81))},
      {KEY_IC, key_input(extended_key(82))},       {KEY_DC, key_input(extended_key(83))},
      {KEY_A1, key_input(extended_key(71))},       {KEY_C3, key_input(extended_key(81))},
      {KEY_F(1), key_input(extended_key(59))},     {KEY_F(2), key_input(extended_key(60))},
      {KEY_F(10), key_input(extended_key(68))},    {KEY_F(11), key_input(extended_key(133))},
      {KEY_F(12), key_input(extended_key(134))},   {KEY_ENTER, key_input(plain_key(13))},
      {KEY_BACKSPACE, key_input(plain_key(0x08))}, {KEY_RESIZE, {InputKind::resize, {}}},
      {KEY_FIND, key_input(extended_key(71))},     {KEY_SELECT, key_input(extended_key(79))},
      {KEY_SLEFT, key_input(extended_key(75))},    {KEY_SHOME, key_input(extended_key(71))},
      {KEY_SDC, key_input(extended_key(83))},      {KEY_SNEXT, key_input(extended_key(81))},
      {KEY_F(13), {InputKind::ignored, {}}},       {KEY_MOUSE, {InputKind::ignored, {}}},
      {KEY_BTAB, {InputKind::ignored, {}}},
  };
  for (const auto& [code, input] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(decode_function_key(function_key_of(code)), input);
  }
}

}  // namespace
}  // namespace zachet::console
