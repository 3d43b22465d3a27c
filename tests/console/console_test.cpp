/*
 * Drives a Console against a scripted terminal and checks its windows, text output, key reads and
 * line reads. Windows stack up: the newest one takes the text, and removing it hands back the one
 * below with its contents and cursor. Keys, breaks and signals are pushed into the terminal before
 * the read that meets them. Misuse surfaces as RunTimeError with a number, while a break or a
 * termination signal leaves the read as a stop exception of its own.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "support/console_fixture.h"
#include "support/dialogue_windows.h"
#include "support/key_script.h"

namespace zachet::console {
namespace {

using testing::ConsoleTest;
using testing::cp;
using testing::kEnter;
using testing::kEscape;
using testing::kLeft;
using testing::typed;

// An unframed 3x10 window at the top-left, yellow on blue (0x1E).
constexpr WindowSpec kSmall{.number = 5,
                            .screen_attribute = attribute(Colour::blue, Colour::yellow),
                            .top = 0,
                            .left = 0,
                            .height = 3,
                            .width = 10};

class WindowTest : public testing::ConsoleTest {};

TEST_F(WindowTest, FrameAndTitleOfTheDialogueWindow) {
  const std::string title = cp("ВЗАИМОЗАЧЕТЫ ПРЕДПРИЯТИЙ");
  console_.make_window(testing::kPanelWindow);
  console_.make_window(testing::dialogue_window(title));

  // The 24-character title is centred on the 68 columns inside the frame: 22 columns stay free on
  // each side, and 6 + 22 gives column 28.
  for (int c = 28; c <= 51; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(byte(3, c), static_cast<std::uint8_t>(title[static_cast<std::size_t>(c - 28)]));
    EXPECT_EQ(attribute(3, c), 0x2C);
  }
  EXPECT_EQ(byte(3, 27), 0xC4);
  EXPECT_EQ(byte(3, 52), 0xC4);
  EXPECT_EQ(byte(3, 5), 0xDA);
  EXPECT_EQ(byte(3, 74), 0xBF);
  EXPECT_EQ(byte(22, 5), 0xC0);
  EXPECT_EQ(byte(22, 74), 0xD9);
  EXPECT_EQ(byte(12, 5), 0xB3);
  EXPECT_EQ(byte(12, 74), 0xB3);
  EXPECT_EQ(attribute(4, 6), 0x21);
  EXPECT_EQ(attribute(21, 73), 0x21);
  // Window 1 keeps its own frame around it.
  EXPECT_EQ(byte(0, 0), 0xDA);
  EXPECT_EQ(attribute(1, 1), 0x17);
  // The cursor starts at the first cell inside the frame, given in screen coordinates.
  EXPECT_EQ(console_.output().screen_cursor(), (Position{4, 6}));
}

TEST_F(WindowTest, LongTitleIsCutToTheFrame) {
  // The fixture's own attribute, which reads a cell by row and column, hides the free function, so
  // building a byte here needs console::attribute.
  console_.make_window({.number = 1,
                        .screen_attribute = console::attribute(Colour::black, Colour::light_grey),
                        .frame_attribute = console::attribute(Colour::black, Colour::light_grey),
                        .title = "ABCDEFGH",
                        .top = 0,
                        .left = 0,
                        .height = 3,
                        .width = 6});
  // Of the six columns two are corners, which leaves four for the title.
  EXPECT_EQ(row(0), "┌ABCD┐");
}

TEST_F(WindowTest, RemovalRestoresFromTheWindowsBelow) {
  // The windows overlap in steps: window 1 covers rows 0 to 3 and columns 0 to 19, window 2 rows 2
  // to 5 and columns 10 to 29, window 3 rows 3 to 7 and columns 15 to 24.
  console_.make_window({.number = 1,
                        .screen_attribute = console::attribute(Colour::blue, Colour::black),
                        .top = 0,
                        .left = 0,
                        .height = 4,
                        .width = 20});
  console_.write_text("one");
  console_.make_window({.number = 2,
                        .screen_attribute = console::attribute(Colour::green, Colour::black),
                        .top = 2,
                        .left = 10,
                        .height = 4,
                        .width = 20});
  console_.write_text("two");
  console_.make_window({.number = 3,
                        .screen_attribute = console::attribute(Colour::cyan, Colour::black),
                        .top = 3,
                        .left = 15,
                        .height = 5,
                        .width = 10});
  console_.write_text("three");

  console_.remove_window();  // window 2 current again
  EXPECT_EQ(cells(2, 10, 30), "two");
  EXPECT_EQ(attribute(3, 15), 0x20);
  // Cells of window 3 outside window 2: from window 1's copy where it lies, else the base.
  EXPECT_EQ(attribute(6, 15), 0x07);
  EXPECT_EQ(attribute(7, 20), 0x07);
  // Text goes on where window 2 stopped, so its cursor outlived window 3.
  console_.write_text("!");
  EXPECT_EQ(cells(2, 10, 30), "two!");

  console_.remove_window();
  EXPECT_EQ(row(0), "one");
  EXPECT_EQ(attribute(2, 15), 0x10);
  EXPECT_EQ(attribute(4, 15), 0x07);
  console_.remove_window();
  // With the last program window gone, the screen equals one never written to.
  EXPECT_EQ(console_.screen(), Screen{});
  EXPECT_EQ(console_.output().screen_cursor(), (Position{0, 0}));
}

TEST_F(WindowTest, RemovedWindowOverTwoOthersIsRedrawnFromTheTopmost) {
  console_.make_window({.number = 1,
                        .screen_attribute = console::attribute(Colour::blue, Colour::black),
                        .top = 0,
                        .left = 0,
                        .height = 10,
                        .width = 10});
  console_.make_window({.number = 2,
                        .screen_attribute = console::attribute(Colour::green, Colour::black),
                        .top = 0,
                        .left = 20,
                        .height = 10,
                        .width = 10});
  // Window 3 spans columns 5 to 24 and so lies across window 1 (to 9), the bare base (10 to 19)
  // and window 2 (from 20).
  console_.make_window({.number = 3,
                        .screen_attribute = console::attribute(Colour::cyan, Colour::black),
                        .top = 5,
                        .left = 5,
                        .height = 2,
                        .width = 20});
  console_.remove_window();
  EXPECT_EQ(attribute(5, 5), 0x10);   // under window 1 only
  EXPECT_EQ(attribute(5, 15), 0x07);  // under the base only
  EXPECT_EQ(attribute(5, 22), 0x20);  // window 2 is current
}

TEST_F(WindowTest, MisuseIsARunTimeError) {
  // The screen has 25 rows and 80 columns, so 78 + 3 runs one column over. A frame uses two rows,
  // which leaves none inside a height of 2. The numbers 0 and 128 are refused although those
  // windows would fit.
  const struct {
    WindowSpec layout;
    std::uint16_t number;
  } cases[] = {
      {{.number = 1, .top = -1, .left = 0, .height = 3, .width = 3}, errors::kWindowDoesNotFit},
      {{.number = 1, .top = 0, .left = 0, .height = 26, .width = 3}, errors::kWindowDoesNotFit},
      {{.number = 1, .top = 0, .left = 78, .height = 3, .width = 3}, errors::kWindowDoesNotFit},
      {{.number = 1,
        .frame_attribute = console::attribute(Colour::black, Colour::light_grey),
        .top = 0,
        .left = 0,
        .height = 2,
        .width = 10},
       errors::kWindowDoesNotFit},  // too small for a frame
      {{.number = 1, .top = 0, .left = 0, .height = 0, .width = 10}, errors::kWindowDoesNotFit},
      {{.number = 0, .top = 0, .left = 0, .height = 3, .width = 3}, errors::kWindowNumber},
      {{.number = 128, .top = 0, .left = 0, .height = 3, .width = 3}, errors::kWindowNumber},
  };
  for (const auto& c : cases) {
    try {
      console_.make_window(c.layout);
      ADD_FAILURE() << "no error for number " << c.layout.number;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, c.number);
      EXPECT_TRUE(error.call_site.has_value());
    }
  }
  // A refused window must leave nothing behind on the window stack.
  EXPECT_EQ(console_.program_window_count(), 0);
}

TEST_F(WindowTest, ThirtySecondWindowAndRemovingTheBase) {
  try {
    console_.remove_window();
    ADD_FAILURE();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, errors::kNoWindowToRemove);
  }
  // The same number serves for each window, so numbers need not be unique.
  for (int i = 0; i < Console::kMaxProgramWindows; ++i) console_.make_window(kSmall);
  try {
    console_.make_window(kSmall);
    ADD_FAILURE();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, errors::kTooManyWindows);
    // Unlike the layout errors above, this one carries no call site.
    EXPECT_FALSE(error.call_site.has_value());
  }
}

// Each test starts inside kSmall, so wrapping and scrolling happen at 10 columns and 3 rows, and
// window and screen coordinates agree.
class OutputTest : public testing::ConsoleTest {
 protected:
  void SetUp() override { console_.make_window(kSmall); }
  Position cursor() { return console_.output().cursor; }
};

TEST_F(OutputTest, TextAsWideAsTheAreaWrapsAtOnce) {
  // The tenth character itself moves the cursor down; the wrap does not wait for an eleventh.
  console_.write_text("0123456789");
  EXPECT_EQ(cursor(), (Position{1, 0}));
  console_.write_text("abcdefghijK");
  EXPECT_EQ(row(0), "0123456789");
  EXPECT_EQ(row(1), "abcdefghij");
  EXPECT_EQ(row(2), "K");
}

TEST_F(OutputTest, TabStopsAreEightColumnsFromTheAreaEdge) {
  // From column 8 the next stop would be 16, past the 10 columns, so the tab goes to the start of
  // the next line.
  const struct {
    const char* text;
    Position after;
  } cases[] = {
      {"\t", {0, 8}},
      {"abc\t", {0, 8}},
      {"abcdefg\t", {0, 8}},
      {"abcdefgh\t", {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    console_.output().cursor = {0, 0};
    console_.write_text(c.text);
    EXPECT_EQ(cursor(), c.after);
  }
  console_.output().cursor = {0, 0};
  // Row 0 still holds abcdefgh from the last case, so the blanks show that a tab overwrites the
  // cells it crosses.
  console_.write_text("ab\tX");
  EXPECT_EQ(row(0), "ab      X");
}

TEST_F(OutputTest, LineFeedCarriageReturnAndNewLine) {
  console_.write_text("abcdef");
  console_.output().cursor = {0, 2};
  // The pair \r\n counts as one new line: Y lands on row 1, and a and b survive because blanking
  // begins after X.
  console_.write_text("X\r\nY");
  EXPECT_EQ(row(0), "abX");  // the new line blanked the rest of the line
  EXPECT_EQ(row(1), "Y");
  EXPECT_EQ(attribute(0, 5), 0x1E);
}

TEST_F(OutputTest, NewLineOnTheLastLineScrolls) {
  console_.write_text("a\nb\nc");
  // The cursor is on the last of three lines, so the top line is lost and the freed one is blanked
  // in the window's own attribute.
  console_.new_line();
  EXPECT_EQ(row(0), "b");
  EXPECT_EQ(row(1), "c");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(attribute(2, 9), 0x1E);
  EXPECT_EQ(cursor(), (Position{2, 0}));
  EXPECT_EQ(attribute(3, 0), 0x07);  // nothing below the window moved
}

TEST_F(OutputTest, Integers) {
  // The lowest 16-bit value, whose magnitude 32768 does not fit in a signed 16-bit integer.
  console_.write_integer(-32768);
  console_.write_text(" ");
  console_.write_integer(0);
  EXPECT_EQ(row(0), "-32768 0");
}

class KeyTest : public testing::ConsoleTest {};

TEST_F(KeyTest, ExtendedKeyGivesZeroThenItsScanCodeAtOnce) {
  terminal_.push_key(extended_key(keys::kScanLeft));
  terminal_.push_byte('x');
  EXPECT_EQ(console_.read_key(), 0);
  // The second byte is already held by the console, so the count of waits must not grow.
  const int waits = terminal_.key_waits();
  EXPECT_EQ(console_.read_key(), keys::kScanLeft);
  EXPECT_EQ(terminal_.key_waits(), waits);
  EXPECT_EQ(console_.read_key(), 'x');
}

TEST_F(KeyTest, CtrlZFailsAndOtherBytesPassThrough) {
  terminal_.push_byte(keys::kCtrlZ);
  terminal_.push_byte(0x03);  // Ctrl-C is an ordinary key
  terminal_.push_byte(0xA0);
  EXPECT_EQ(console_.read_key(), std::nullopt);
  EXPECT_EQ(console_.read_key(), 0x03);
  EXPECT_EQ(console_.read_key(), 0xA0);
}

// One key press, nothing pending after it: the next read waits for a key.
TEST_F(KeyTest, AKeyThatMeansNothingGoesOnAsAPlainKey) {
  terminal_.push_key(kMeaninglessKey);
  terminal_.push_byte('x');
  EXPECT_EQ(console_.read_key(), Console::kMeaninglessByte);
  const int waits = terminal_.key_waits();
  EXPECT_EQ(console_.read_key(), 'x');
  EXPECT_EQ(terminal_.key_waits(), waits + 1);
  EXPECT_EQ(terminal_.bells(), 0);
}

TEST_F(KeyTest, CursorIsShownOnlyWhileAReadWaits) {
  console_.make_window(kSmall);
  console_.write_text("ab");
  terminal_.push_byte('k');
  console_.read_key();
  EXPECT_TRUE(terminal_.cursor_was_visible());
  EXPECT_EQ(terminal_.shown_cursor(), (Position{0, 2}));
  // The read also brings the written text to the terminal; the test asks for no refresh itself.
  EXPECT_EQ(testing::ConsoleTest::trimmed(testing::row_text(terminal_.shown(), 0)), "ab");
}

TEST_F(KeyTest, BreakAndTerminationStopTheRun) {
  terminal_.push_break();
  EXPECT_THROW(console_.read_key(), BreakStop);
  EXPECT_THROW(console_.write_text("x"), BreakStop);  // and every later output

  // The break sticks to the first console, so the signal needs a terminal and a console of its
  // own.
  testing::HeadlessTerminal other;
  Console second(other);
  other.push_terminate(15);
  try {
    second.read_line();
    ADD_FAILURE();
  } catch (const SignalStop& stop) {
    EXPECT_EQ(stop.signal_number, 15);
  }
}

class LineReadTest : public testing::ConsoleTest {
 protected:
  void SetUp() override { console_.make_window(testing::dialogue_window("")); }
  void script(const std::vector<Key>& keys) {
    for (const Key& key : keys) terminal_.push_key(key);
  }
};

TEST_F(LineReadTest, ReadIntegerUsesTheLineAndItsGrammar) {
  // Spaces around the number are accepted; a tab, a stray letter or an empty line gives no value.
  const struct {
    const char* typed;
    std::optional<std::int16_t> value;
  } cases[] = {
      {" 12 ", 12}, {"-0", 0}, {"12x", std::nullopt}, {"", std::nullopt}, {"\t12", std::nullopt}};
  for (const auto& c : cases) {
    script(typed(c.typed) + std::vector{kEnter});
    EXPECT_EQ(console_.read_integer(), c.value) << c.typed;
  }
  // Escape discards the digits typed before it.
  script(typed("12") + std::vector{kEscape});
  EXPECT_EQ(console_.read_integer(), std::nullopt);
  // 32 bits: past 32767, within the same line and grammar.
  const struct {
    const char* typed;
    std::optional<std::int32_t> value;
  } wide[] = {{" 40000 ", 40000}, {"2147483648", std::nullopt}, {"4x", std::nullopt}};
  for (const auto& c : wide) {
    script(typed(c.typed) + std::vector{kEnter});
    EXPECT_EQ(console_.read_integer32(), c.value) << c.typed;
  }
  // The same digits that read_integer32 takes are too large for the 16-bit read.
  script(typed("40000") + std::vector{kEnter});
  EXPECT_EQ(console_.read_integer(), std::nullopt);
  script(typed("40000") + std::vector{kEscape});
  EXPECT_EQ(console_.read_integer32(), std::nullopt);
}

TEST_F(LineReadTest, ScanCodeLeftByAKeyReadIsNoText) {
  // Left arrives as 0 and then 75, which is also the letter K; the second byte is left unread
  // here, and the line must be 7, not K7.
  script({kLeft});
  EXPECT_EQ(console_.read_key(), 0);
  script(typed("7") + std::vector{kEnter});
  EXPECT_EQ(console_.read_line(), "7");
}

}  // namespace
}  // namespace zachet::console
