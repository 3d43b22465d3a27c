#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_fixture.h"
#include "support/dialogue_windows.h"
#include "support/key_script.h"

namespace zachet::console {
namespace {

// The dialogue window's usable area: 18 rows of 68 columns at (4, 6).
constexpr WindowSpec kDialogue = testing::dialogue_window("");

using testing::kBackspace;
using testing::kDelete;
using testing::kEnter;
using testing::kEscape;
using testing::kHome;
using testing::kLeft;
using testing::typed;

class LineEchoTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    console_.make_window(kDialogue);
    console_.write_text("> ");
  }
  // Row `r` of the usable area.
  std::string line(int r) const { return cells(4 + r, 6, 74); }
  void script(const std::vector<Key>& keys) {
    for (const Key& key : keys) terminal_.push_key(key);
  }
  // The prompt again in a fresh dialogue window.
  void new_prompt() {
    console_.remove_window();
    SetUp();
  }
  // Where the cursor stood at the last key wait, in the usable area.
  Position cursor_at_last_key() const {
    const Position p = terminal_.shown_cursor();
    return {p.row - 4, p.column - 6};
  }
};

TEST_F(LineEchoTest, EchoFollowsEditsAndEnterEndsTheLine) {
  script(typed("abcd") + std::vector{kLeft, kLeft, kBackspace, kEnter});
  EXPECT_EQ(console_.read_line(), "acd");
  EXPECT_EQ(line(0), "> acd");
  EXPECT_EQ(console_.output().cursor, (Position{1, 0}));
}

TEST_F(LineEchoTest, EscapeFailsAndLeavesTheEchoWithoutNewLine) {
  script(typed("abc") + std::vector{kLeft, kLeft, kEscape});
  EXPECT_EQ(console_.read_line(), std::nullopt);
  EXPECT_EQ(line(0), "> abc");
  EXPECT_EQ(console_.output().cursor, (Position{0, 5}));  // behind the text
}

TEST_F(LineEchoTest, EchoWrapsAndEnterAfterAFullLineLeavesAnEmptyLine) {
  const std::string text(66, 'x');  // with "> " it fills the 68 columns exactly
  script(typed(text) + std::vector{kEnter});
  EXPECT_EQ(console_.read_line(), text);
  EXPECT_EQ(console_.output().cursor, (Position{2, 0}));

  script(typed(std::string(70, 'y')) + std::vector{kHome, kDelete, kEnter});
  EXPECT_EQ(console_.read_line(), std::string(69, 'y'));
  EXPECT_EQ(line(2), std::string(68, 'y'));
  EXPECT_EQ(line(3), "y");
}

TEST_F(LineEchoTest, TypingOnTheLastLineScrollsAndEditingFollows) {
  for (int i = 0; i < 17; ++i) console_.new_line();
  console_.write_text("> ");
  script(typed(std::string(70, 'z')) + std::vector{kHome} + typed("A") + std::vector{kEnter});
  std::string expected(71, 'z');
  expected[0] = 'A';
  EXPECT_EQ(console_.read_line(), expected);
  // Both the wrap and the final new line scrolled the area.
  EXPECT_EQ(line(15), "> " + expected.substr(0, 66));
  EXPECT_EQ(line(16), "zzzzz");
  EXPECT_EQ(line(17), "");
  EXPECT_EQ(console_.output().cursor, (Position{17, 0}));
}

// A tab echoes as writing a text shows it, blanks to the next tab stop, and
// every edit redraws what follows it by the same rule.
TEST_F(LineEchoTest, TabEchoesAsBlanksToTheNextTabStop) {
  const std::string xs(64, 'x');  // with "> " it ends 2 columns before the line's end
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    std::string row0;
    std::string row1;
    Position cursor;
  } cases[] = {
      {"typing after a tab", typed("ab\tc"), "ab\tc", "> ab    c", "", {0, 9}},
      {"a tab on a tab stop fills a whole stop",
       typed("\t\tx"),
       "\t\tx",
       "> " + std::string(14, ' ') + "x",
       "",
       {0, 17}},
      {"Left over a tab goes to its first blank",
       typed("ab\tcd") + std::vector{kLeft, kLeft, kLeft},
       "ab\tcd",
       "> ab    cd",
       "",
       {0, 4}},
      {"typing before a tab leaves the text behind it in place",
       typed("ab\tcd") + std::vector{kLeft, kLeft, kLeft} + typed("X"),
       "abX\tcd",
       "> abX   cd",
       "",
       {0, 5}},
      {"typing before a tab pushes it over a tab stop",
       typed("abcde\tf") + std::vector{kHome} + typed("X"),
       "Xabcde\tf",
       "> Xabcde        f",
       "",
       {0, 3}},
      {"Backspace deletes a tab and the rest moves back",
       typed("ab\tcd") + std::vector{kLeft, kLeft, kBackspace},
       "abcd",
       "> abcd",
       "",
       {0, 4}},
      {"Delete on a tab",
       typed("ab\tcd") + std::vector{kLeft, kLeft, kLeft, kDelete},
       "abcd",
       "> abcd",
       "",
       {0, 4}},
      {"a tab ends at the line's end and the text goes on below",
       typed(xs + "\tz"),
       xs + "\tz",
       "> " + xs,
       "z",
       {1, 1}},
      {"deleting that tab brings the text back up",
       typed(xs + "\tz") + std::vector{kLeft, kBackspace},
       xs + "z",
       "> " + xs + "z",
       "",
       {0, 66}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    new_prompt();
    script(c.keys + std::vector{kEnter});
    EXPECT_EQ(console_.read_line(), c.text);
    EXPECT_EQ(line(0), c.row0);
    EXPECT_EQ(line(1), c.row1);
    EXPECT_EQ(cursor_at_last_key(), c.cursor);
  }
}

TEST_F(LineEchoTest, AnEchoWhoseStartScrolledOffKeepsItsTabsAndItsWindow) {
  // 2 rows of 10 columns at (10, 10), inside the dialogue window.
  console_.make_window({3, 0x07, 0, "", 10, 10, 2, 10});
  // "abcdefg", a tab of one blank, then two lines more: the first line scrolls off.
  script(typed("abcdefg\thijklmnopqrstu") + std::vector{kHome} + typed("X") + std::vector{kEscape});
  EXPECT_EQ(console_.read_line(), std::nullopt);
  // The tab now fills two blanks and ends the first line, which stays off.
  EXPECT_EQ(cells(10, 10, 20), "hijklmnopq");
  EXPECT_EQ(cells(11, 10, 20), "rstu");
  EXPECT_EQ(cells(9, 10, 20), "");                          // nothing lands above the window
  EXPECT_EQ(terminal_.shown_cursor(), (Position{10, 10}));  // the cursor's cell is off: top left
}

// A terminal's sequence that names no key rings the bell; the text, the
// echo and the editing position stay as they were.
TEST_F(LineEchoTest, AKeyThatMeansNothingRingsTheBellAndChangesNothing) {
  script(typed("ab") + std::vector{kLeft, kMeaninglessKey, kMeaninglessKey} + typed("X") +
         std::vector{kEnter});
  EXPECT_EQ(console_.read_line(), "aXb");
  EXPECT_EQ(terminal_.bells(), 2);
  EXPECT_EQ(line(0), "> aXb");
}

}  // namespace
}  // namespace zachet::console
