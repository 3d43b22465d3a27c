/*
 * Runs whole key scripts through the console's line reading and checks the returned text, the echo
 * on the screen and the output cursor. SetUp opens the dialogue window and writes a prompt, so the
 * first echo starts at column 2. A test queues its keys before it reads, and a line's keys finish
 * with Enter or Esc, because those end the read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_fixture.h"

namespace zachet::console {
namespace {

using testing::ConsoleTest;

// The dialogue window's usable area: 18 rows of 68 columns at (4, 6).
constexpr WindowSpec kDialogue{2, 0x21, 0x2C, "", 3, 5, 20, 70};

const Key kLeft = extended_key(keys::kScanLeft);
const Key kRight = extended_key(keys::kScanRight);
const Key kHome = extended_key(keys::kScanHome);
const Key kEnd = extended_key(keys::kScanEnd);
const Key kDelete = extended_key(keys::kScanDelete);
const Key kUp = extended_key(keys::kScanUp);
const Key kBackspace = plain_key(keys::kBackspace);
const Key kEnter = plain_key(keys::kEnter);
const Key kEscape = plain_key(keys::kEscape);

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(plain_key(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LineEditorTest : public testing::ConsoleTest {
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
};

TEST_F(LineEditorTest, EditingKeys) {
  // The cases share one console and each Enter moves the output on, so only the returned text is
  // compared. The literal with 0x1A is split because the hex escape would otherwise take the b as
  // another digit.
  const struct {
    std::vector<Key> keys;
    std::string text;
  } cases[] = {
      {typed("abc"), "abc"},
      {typed("abc") + std::vector{kLeft, kLeft} + typed("X"), "aXbc"},
      {typed("abc") + std::vector{kHome} + typed("X"), "Xabc"},
      {typed("abc") + std::vector{kHome, kEnd} + typed("X"), "abcX"},
      {typed("abc") + std::vector{kLeft, kBackspace}, "ac"},
      {typed("abc") + std::vector{kHome, kBackspace}, "abc"},
      {typed("abc") + std::vector{kHome, kDelete}, "bc"},
      {typed("abc") + std::vector{kDelete}, "abc"},
      {typed("abc") + std::vector{kHome, kLeft, kRight, kRight, kRight, kRight} + typed("X"),
       "abcX"},
      {typed("a\x1A"
             "b\x03\x01") +
           std::vector{kUp},
       "ab"},  // Ctrl-Z and other controls ignored
      {typed("1\t2"), "1\t2"},
      {typed("\x80\xEF"), "\x80\xEF"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    script(c.keys + std::vector{kEnter});
    EXPECT_EQ(console_.read_line(), c.text);
  }
}

TEST_F(LineEditorTest, EchoFollowsEditsAndEnterEndsTheLine) {
  script(typed("abcd") + std::vector{kLeft, kLeft, kBackspace, kEnter});
  EXPECT_EQ(console_.read_line(), "acd");
  EXPECT_EQ(line(0), "> acd");
  EXPECT_EQ(console_.output().cursor, (Position{1, 0}));
}

TEST_F(LineEditorTest, EscapeFailsAndLeavesTheEchoWithoutNewLine) {
  script(typed("abc") + std::vector{kLeft, kLeft, kEscape});
  EXPECT_EQ(console_.read_line(), std::nullopt);
  EXPECT_EQ(line(0), "> abc");
  EXPECT_EQ(console_.output().cursor, (Position{0, 5}));  // behind the text
}

TEST_F(LineEditorTest, TheCapIs127Bytes) {
  script(typed(std::string(127, 'a')));
  // Typed at the front, a refused b is told apart from one that pushed the last a out: that text
  // would also have 127 bytes.
  terminal_.push_key(kHome);
  script(typed("b"));
  script({kEnter});
  // Once 127 bytes stand, a 128th changes nothing, wherever it is typed.
  EXPECT_EQ(console_.read_line(), std::string(127, 'a'));
}

TEST_F(LineEditorTest, EchoWrapsAndEnterAfterAFullLineLeavesAnEmptyLine) {
  const std::string text(66, 'x');  // with "> " it fills the 68 columns exactly
  script(typed(text) + std::vector{kEnter});
  EXPECT_EQ(console_.read_line(), text);
  // The 68th cell already wrapped the cursor to row 1, and Enter moves it on to row 2.
  EXPECT_EQ(console_.output().cursor, (Position{2, 0}));

  // No prompt is written this time, so the echo starts at column 0 of row 2: 70 bytes take 68
  // cells there and 2 below, and after Delete one remains below.
  script(typed(std::string(70, 'y')) + std::vector{kHome, kDelete, kEnter});
  EXPECT_EQ(console_.read_line(), std::string(69, 'y'));
  EXPECT_EQ(line(2), std::string(68, 'y'));
  EXPECT_EQ(line(3), "y");
}

TEST_F(LineEditorTest, TypingOnTheLastLineScrollsAndEditingFollows) {
  for (int i = 0; i < 17; ++i) console_.new_line();
  console_.write_text("> ");
  // The prompt and 66 bytes fill row 17; the rest wraps and scrolls that row up to 16. Home must
  // therefore find the start of the text one row higher than where it was typed.
  script(typed(std::string(70, 'z')) + std::vector{kHome} + typed("A") + std::vector{kEnter});
  std::string expected(71, 'z');
  expected[0] = 'A';
  EXPECT_EQ(console_.read_line(), expected);
  // Both the wrap and the final new line scrolled the area.
  EXPECT_EQ(line(15), "> " + expected.substr(0, 66));
  // 71 bytes less the 66 beside the prompt leave 5.
  EXPECT_EQ(line(16), "zzzzz");
  EXPECT_EQ(line(17), "");
  EXPECT_EQ(console_.output().cursor, (Position{17, 0}));
}

TEST_F(LineEditorTest, ReadIntegerUsesTheLineAndItsGrammar) {
  const struct {
    const char* typed;
    std::optional<std::int16_t> value;
  } cases[] = {
      {" 12 ", 12}, {"-0", 0}, {"12x", std::nullopt}, {"", std::nullopt}, {"\t12", std::nullopt}};
  for (const auto& c : cases) {
    script(typed(c.typed) + std::vector{kEnter});
    EXPECT_EQ(console_.read_integer(), c.value) << c.typed;
  }
  // The digits alone would parse, so nullopt here comes from Esc ending the read.
  script(typed("12") + std::vector{kEscape});
  EXPECT_EQ(console_.read_integer(), std::nullopt);
}

TEST_F(LineEditorTest, ScanCodeLeftByAKeyReadIsNoText) {
  // An extended key reaches read_key as two values, 0 and then the scan code. Only the 0 is
  // fetched, and the pending code must not enter the line; Left's 75 would show up there as a K.
  script({kLeft});
  EXPECT_EQ(console_.read_key(), 0);
  script(typed("7") + std::vector{kEnter});
  EXPECT_EQ(console_.read_line(), "7");
}

}  // namespace
}  // namespace zachet::console
