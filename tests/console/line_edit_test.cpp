/*
 * Drives LineEdit without a console or screen: keys go in through press, and only the text, the
 * position and press's return value are looked at. edited replays a key script on an empty
 * LineEdit, so each table case is independent. Together the tests fix how the position moves with
 * an edit, which bytes count as text, and the cap of 127 bytes.
 */
#include "console/line_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_script.h"

namespace zachet::console {
namespace {

using testing::kBackspace;
using testing::kDelete;
using testing::kEnd;
using testing::kHome;
using testing::kLeft;
using testing::kRight;
using testing::typed;

// Results of press are dropped here; the test that cares about them calls it directly.
LineEdit edited(const std::vector<Key>& keys) {
  LineEdit edit;
  for (const Key& key : keys) edit.press(key);
  return edit;
}

TEST(LineEdit, KeysEditTheTextAndMoveThePosition) {
  const std::string full(127, 'a');
  const std::string rest(126, 'a');  // what stays of it after one byte goes
  const struct {
    const char* name;
    // The order matters: after ab and Left, Delete takes b, Backspace takes a, and the second pair
    // finds nothing to remove.
    std::vector<Key> keys;
    std::string text;
    // Counts the bytes in front of the editing position, from 0 to the text's length. For abc, two
    // Lefts move it from 3 to 1, and typing X gives aXbc with 2.
    std::size_t position;
  } cases[] = {
      {"nothing typed", {}, "", 0},
      {"typing appends", typed("abc"), "abc", 3},
      {"insert in the middle", typed("abc") + std::vector{kLeft, kLeft} + typed("X"), "aXbc", 2},
      {"insert at the start", typed("abc") + std::vector{kHome} + typed("X"), "Xabc", 1},
      {"End goes behind the text", typed("abc") + std::vector{kHome, kEnd} + typed("X"), "abcX", 4},
      {"Left stops at the start", typed("ab") + std::vector{kHome, kLeft}, "ab", 0},
      {"Right stops at the end", typed("ab") + std::vector{kHome, kRight, kRight, kRight}, "ab", 2},
      {"Backspace in the middle", typed("abc") + std::vector{kLeft, kBackspace}, "ac", 1},
      {"Backspace at the end", typed("abc") + std::vector{kBackspace}, "ab", 2},
      {"Backspace at the start", typed("abc") + std::vector{kHome, kBackspace}, "abc", 0},
      {"Delete at the start", typed("abc") + std::vector{kHome, kDelete}, "bc", 0},
      {"Delete in the middle", typed("abc") + std::vector{kHome, kRight, kDelete}, "ac", 1},
      {"Delete at the end", typed("abc") + std::vector{kDelete}, "abc", 3},
      {"emptied from both sides",
       typed("ab") + std::vector{kLeft, kDelete, kBackspace, kDelete, kBackspace}, "", 0},
      {"a tab is text", typed("1\t2"), "1\t2", 3},
      {"blank, Cyrillic and 0xFF are text", typed(" \x80\xEF\xFF"), " \x80\xEF\xFF", 4},
      {"control bytes and DEL are no text",
       typed("a\x01\x03\x0A\x0D\x1A\x1B\x1F\x7F"
             "b"),
       "ab", 2},
      {"other extended keys change nothing",
       typed("ab") + std::vector{extended_key(keys::kScanUp), extended_key(keys::kScanInsert),
                                 extended_key(keys::kScanF1), extended_key(0)},
       "ab", 2},
      {"a full text takes no byte at the end", typed(full + "b"), full, 127},
      {"a full text takes no byte at the start", typed(full) + std::vector{kHome} + typed("b"),
       full, 0},
      {"the 127th byte fits at the start", typed(rest) + std::vector{kHome} + typed("b"),
       std::string("b") + rest, 1},
      {"Backspace makes room at the end", typed(full) + std::vector{kBackspace} + typed("c"),
       rest + "c", 127},
      {"Delete makes room at the start", typed(full) + std::vector{kHome, kDelete} + typed("d"),
       std::string("d") + rest, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LineEdit edit = edited(c.keys);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(edit.position(), c.position);
  }
}

TEST(LineEdit, PressSaysWhetherTheTextChanged) {
  LineEdit edit = edited(typed("ab"));
  // Typing and deleting report true; a pure move and a refused control byte report false alike, so
  // the result cannot tell whether the position moved.
  EXPECT_TRUE(edit.press(plain_key('c')));
  EXPECT_FALSE(edit.press(kLeft));
  EXPECT_FALSE(edit.press(plain_key(0x01)));
  EXPECT_TRUE(edit.press(kBackspace));
  EXPECT_FALSE(edit.press(kEnd));
  EXPECT_FALSE(edit.press(kDelete));  // nothing at the end
  edit = edited(typed(std::string(127, 'a')));
  // At 127 bytes the typed byte is refused, so a key that normally is text reports no change.
  EXPECT_FALSE(edit.press(plain_key('b')));
}

}  // namespace
}  // namespace zachet::console
