/*
 * Checks how a layout of at most 25 rows by 80 columns is cut to a smaller terminal, and how the
 * note shown then is clipped.
 */
#include "console/terminal_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "text/cp866.h"

namespace zachet::console {
namespace {

TEST(Layout, ClipsToTheTerminalAndKeepsTheLastRowForTheNote) {
  struct Case {
    int lines;
    int columns;
    Layout layout;
  };
  // Too few lines or columns gives the last line to the note: 24x80 leaves 23 rows, but 40x60 has
  // lines to spare and keeps 25. At 0x0 there is no line for a note.
  const Case cases[] = {
      {25, 80, {25, 80, false}}, {30, 100, {25, 80, false}}, {24, 80, {23, 80, true}},
      {25, 79, {24, 79, true}},  {5, 20, {4, 20, true}},     {1, 10, {0, 10, true}},
      {0, 0, {0, 0, false}},     {40, 60, {25, 60, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lines << "x" << c.columns);
    EXPECT_EQ(layout_for(c.lines, c.columns), c.layout);
  }
}

TEST(Layout, NoteIsClippedToTheWidth) {
  // One column a character, Cyrillic included.
  const std::pair<int, std::string_view> cases[] = {
      {100, "Терминал мал: нужно 80x25"},
      {25, "Терминал мал: нужно 80x25"},
      {10, "Терминал м"},
      {0, ""},
  };
  for (const auto& [columns, note] : cases) {
    SCOPED_TRACE(columns);
    // The note is CP866, one byte a character, so its 25 characters fit 25 columns exactly; the
    // expected texts are UTF-8.
    EXPECT_EQ(text::utf8_from_cp866(too_small_note(columns)), note);
  }
}

}  // namespace
}  // namespace zachet::console
