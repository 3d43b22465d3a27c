/*
 * Shows a run-time error report on a console that already has windows and text, and checks the
 * screen as it stood while the report waited for a key. The fixture keeps a copy of the screen
 * from before the report, because the old contents must reappear shifted upwards above it. Each
 * test scripts its keys first, then calls show_report(), which returns once the wait is over.
 */
#include "program/error_report.h"

#include <gtest/gtest.h>

#include "support/console_fixture.h"
#include "support/dialogue_windows.h"

namespace zachet::program {
namespace {

using console::Colour;

class ErrorReportTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    console_.make_window(testing::kPanelWindow);
    console_.make_window(testing::dialogue_window("T"));
    console_.write_text("first line");
    before_ = console_.screen();
  }
  console::Screen before_;
};

TEST_F(ErrorReportTest, LayoutWithCallSite) {
  terminal_.push_pause();
  terminal_.push_byte(' ');
  show_report(console_, RunTimeError{1027, 802}, "TALVEN.ERR missing ");

  const console::Screen& shown = terminal_.shown();  // as it stood while waiting for the key
  for (int r = 0; r <= 20; ++r)
    for (int c = 0; c < console::kColumns; ++c) {
      SCOPED_TRACE(::testing::Message() << r << "," << c);
      // The old screen moves up by three rows: row 0 shows the former row 3, and row 20 the former
      // row 23. Rows 21 to 24 belong to the report.
      ASSERT_EQ(shown.at(r, c), before_.at(r + 3, c));
    }
  EXPECT_EQ(testing::row_text(shown, 21), std::string(80, ' '));
  EXPECT_EQ(trimmed(testing::row_text(shown, 22)), "TALVEN ERROR  Module:ZACHET  Pos:802");
  EXPECT_EQ(trimmed(testing::row_text(shown, 23)), "Message:1027 TALVEN.ERR missing");
  EXPECT_EQ(testing::row_text(shown, 23).substr(0, 32), "Message:1027 TALVEN.ERR missing ");
  EXPECT_EQ(trimmed(testing::row_text(shown, 24)), "Press the SPACE bar");
  for (int c = 0; c < console::kColumns; ++c) {
    EXPECT_EQ(shown.at(21, c).attribute, 0x07);
    EXPECT_EQ(shown.at(22, c).attribute, 0x07);
    EXPECT_EQ(shown.at(23, c).attribute, 0x07);
  }
  for (int c = 0; c < 19; ++c) EXPECT_EQ(shown.at(24, c).attribute, 0x0F);
  // The 19 characters of the prompt fill columns 0 to 18, so the cursor rests just after them.
  EXPECT_EQ(terminal_.shown_cursor(), (console::Position{24, 19}));
  // "Pos:" ends at column 32. The number starts at column 33 and is followed by blanks.
  EXPECT_EQ(testing::row_text(shown, 22).substr(33, 5), "802  ");
}

TEST_F(ErrorReportTest, WithoutCallSiteAndWithAHostileLongMessage) {
  terminal_.push_pause();
  terminal_.push_byte('x');
  const std::string message = "\x1B]0;owned\x07" + std::string(100, 'm');
  // Without a position the heading drops both its Module and Pos parts.
  show_report(console_, RunTimeError{1016, std::nullopt}, message);
  const console::Screen& shown = terminal_.shown();
  EXPECT_EQ(trimmed(testing::row_text(shown, 22)), "TALVEN ERROR");
  // "Message:1027 " and its like take 13 columns, so the message starts at column 13. Columns 13
  // to 79 hold 67 of its 110 bytes.
  EXPECT_EQ(shown.at(23, 13).byte, 0x1B);  // a byte shown as its glyph, nothing obeyed
  EXPECT_EQ(shown.at(23, 79).byte, 'm');   // cut at column 79, not wrapped
  EXPECT_EQ(trimmed(testing::row_text(shown, 24)), "Press the SPACE bar");
}

TEST_F(ErrorReportTest, KeysTypedAheadAreDiscarded) {
  terminal_.push_key(console::extended_key(console::keys::kScanLeft));
  console_.read_key();  // leaves a pending scan code
  terminal_.type("abc");
  terminal_.push_pause();
  terminal_.push_byte(' ');
  show_report(console_, RunTimeError{2001, 2536}, "No error messages");
  // The count covers a, b and c; the scan code left by read_key() is not part of it.
  EXPECT_EQ(terminal_.discarded_keys(), 3);
  EXPECT_FALSE(terminal_.script_exhausted());
}

}  // namespace
}  // namespace zachet::program
