// The built program on a real terminal: a pane of a private tmux server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"

namespace zachet::e2e {
namespace {

// Starts the program in a pane, sends it text and keys, and judges it by the captured screen, the
// cursor, the cell colours, the exit status and the files in the session's folder. Most tests
// begin at the debtor prompt through start_at_prompt; those where that prompt cannot appear whole
// call start and wait for something else. The program draws in its own time, so a test waits for a
// text or state before it captures the screen and compares. Parameterized fixtures derive from
// ProgramInTmux and so share its helpers. The last tests run the program as a plain child process,
// without a pane.
constexpr const char kTitle[] = "ВЗАИМОЗАЧЕТЫ ПРЕДПРИЯТИЙ";
constexpr const char kHeading[] = "Составить цепочки взаимозачетов.";
constexpr const char kChains[] = "Цепочки должников:";
constexpr const char kNoDebtors[] = "Должников нет!";
// The prompt ends at this column of the dialogue window's row 5.
constexpr int kAnswerColumn = 6 + 26;

// Counts the bytes that do not continue a UTF-8 character: continuation bytes have the top bits
// 10, so "ж" (0xD0 0xB6) counts once. The tests use the result as a width in cells, which holds
// only for characters one cell wide, without combining marks.
int code_points(std::string_view text) {
  int count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// The first row in full: the panel's top frame.
std::string full_top_row() {
  return "┌" + repeat("─", 78) + "┐";
}

// Both ends of the drawing are checked, since a capture can catch the program halfway: the prompt
// may show before the frame is whole, or the other way round. Row 24, column 79 is the last cell
// of an 80x25 panel, counted from 0.
bool fully_drawn(const std::string& screen) {
  return screen.find(kAskDebtor) != std::string::npos &&
         cells_of(line_at(screen, 24), 79, 1) == "┘";
}

// One exchange with the program, taken in the order of the fields: type, press, wait. An empty
// field skips its part, so {"", {"Enter"}, kAskAmount} only presses Enter and then waits for the
// amount prompt.
struct Step {
  std::string type;
  std::vector<std::string> keys;
  std::string wait_for;
};

class ProgramInTmux : public TmuxTest {
 protected:
  // Starts the program and waits for the debtor prompt on a whole screen.
  TmuxSession& start_at_prompt(const SessionOptions& options = {}) {
    // This condition needs the Russian prompt and a terminal of at least 80x25; a test without
    // either has to use start with a condition of its own.
    return start_until(options, fully_drawn);
  }

  // A fatal assertion returns from this function only. The calling test carries on after a failed
  // wait unless it checks for the failure itself.
  static void run_steps(const TmuxSession& session, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (!step.type.empty()) session.type(step.type);
      if (!step.keys.empty()) session.keys(step.keys);
      if (!step.wait_for.empty()) {
        // Waiting between steps keeps the next keys from being sent before the program has reached
        // the prompt they are meant for.
        ASSERT_TRUE(session.wait_for_text(step.wait_for)) << session.screen();
      }
    }
  }

  // As expect_exit, and the shell's own screen is back with none of the program's texts.
  static void expect_ended(const TmuxSession& session, int status) {
    expect_exit(session, status);
    // The program's exit and the shell's next output are separate moments. The capture is taken
    // only after the shell's closing text shows, so the checks for leftovers see the settled
    // screen.
    ASSERT_TRUE(session.wait_for_text(kShellAfter)) << session.screen();
    const std::string screen = session.screen();
    // The text from before the run must be back too. A merely blank screen would pass the loop
    // below, which only looks for what must be absent.
    EXPECT_NE(screen.find(kShellBefore), std::string::npos) << screen;
    for (const char* text : {kTitle, kHeading, kAskDebtor, "┌", "│"}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(screen.find(text), std::string::npos) << "left on\n" << screen;
    }
  }

  // Waits for the cursor to show at a cell; says where it is otherwise.
  static ::testing::AssertionResult cursor_reaches(const TmuxSession& session, int row,
                                                   int column) {
    // Polls, because the cursor moves some time after the keys are sent. Position and visibility
    // must agree in one and the same reading.
    if (wait_for([&] {
          const auto cursor = session.cursor();
          return cursor.visible && cursor.row == row && cursor.column == column;
        }))
      return ::testing::AssertionSuccess();
    // Read anew after the wait has run out, so the message tells where the cursor ended up, which
    // may differ from the last reading that was compared.
    const auto cursor = session.cursor();
    return ::testing::AssertionFailure()
           << "cursor at row " << cursor.row << ", column " << cursor.column
           << (cursor.visible ? ", shown" : ", hidden");
  }
};

TEST_F(ProgramInTmux, DrawsBothWindowsAtTheirPlaces) {
  const TmuxSession& session = start_at_prompt();
  const std::string screen = session.screen();
  struct Expected {
    std::size_t row;
    int column;
    std::string text;
  };
  // Rows and columns count from 0. The dialogue's top frame adds up: the corner at column 5, 22
  // dashes in 6 to 27, the 24 characters of the title in 28 to 51, 22 dashes in 52 to 73 and the
  // right corner at 74. The inside is therefore 68 cells wide, from column 6 to 73.
  const Expected cases[] = {
      {0, 0, full_top_row()},
      {24, 0, "└" + repeat("─", 78) + "┘"},
      {12, 0, "│"},
      {12, 79, "│"},
      {2, 1, repeat(" ", 78)},
      {3, 5, "┌" + repeat("─", 22)},
      {3, 28, kTitle},
      {3, 52, repeat("─", 22) + "┐"},
      {4, 5, "│"},
      {4, 6, kHeading},
      {5, 6, kAskDebtor},
      {4, 74, "│"},
      {10, 6, repeat(" ", 68)},
      {22, 5, "└" + repeat("─", 68) + "┘"},
      {23, 1, repeat(" ", 78)},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE("row " + std::to_string(e.row) + ", column " + std::to_string(e.column));
    // Exactly as many cells are cut out as the expected text has characters, so each case judges
    // its own span and ignores the rest of the row.
    EXPECT_EQ(cells_of(line_at(screen, e.row), e.column, code_points(e.text)), e.text) << screen;
  }
}

// The answer starts at column 32. Four Cyrillic letters take eight bytes but four cells, so the
// cursor must stand at 36; an editor that counted bytes would put it at 40. Home brings it back to
// 32.
TEST_F(ProgramInTmux, CursorShowsWhereTheAnswerGoes) {
  const TmuxSession& session = start_at_prompt();
  EXPECT_TRUE(cursor_reaches(session, 5, kAnswerColumn));
  session.type("Иван");
  EXPECT_TRUE(cursor_reaches(session, 5, kAnswerColumn + 4));
  session.keys({"Home"});
  EXPECT_TRUE(cursor_reaches(session, 5, kAnswerColumn));
}

// What one cell must look like. The colours are palette indexes, and -1 stands in the cases where
// the terminal type has no colours. On such types the attributes carry the difference, so bold and
// reverse are compared as well.
struct CellColours {
  const char* what;
  int row;
  int column;
  int foreground;
  int background;
  bool bold;
  bool reverse;
};

struct TerminalColours {
  const char* term;
  std::vector<CellColours> cells;
};
// GoogleTest finds this overload by the argument's type and uses it to show the parameter in its
// messages; without it a struct like this is printed as raw bytes. The other PrintTo functions
// here serve the same end.
void PrintTo(const TerminalColours& c, std::ostream* os) {
  *os << c.term;
}

class Colours : public ProgramInTmux, public ::testing::WithParamInterface<TerminalColours> {};

TEST_P(Colours, FollowTheAttributes) {
  SessionOptions options;
  options.term = GetParam().term;
  const TmuxSession& session = start_at_prompt(options);
  const std::string capture = session.styled_screen();
  const auto rows = parse_styled(capture);
  for (const CellColours& c : GetParam().cells) {
    SCOPED_TRACE(c.what);
    // Fatal, as the row is indexed right after; a missing row must end the test rather than be
    // read out of bounds. The column has the same check below.
    ASSERT_LT(c.row, static_cast<int>(rows.size()));
    const auto& row = rows[static_cast<std::size_t>(c.row)];
    ASSERT_LT(c.column, static_cast<int>(row.size()));
    const StyledCell& cell = row[static_cast<std::size_t>(c.column)];
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
}

// ANSI indexes: 1 red, 2 green, 4 blue, 7 light grey, 9 bright red.
INSTANTIATE_TEST_SUITE_P(
    Terminals, Colours,
    ::testing::Values(
        TerminalColours{"tmux-256color",
                        {{"panel frame, light grey on blue", 0, 0, 7, 4, false, false},
                         {"panel inside", 1, 1, 7, 4, false, false},
                         {"dialogue frame, light red on green", 3, 5, 9, 2, false, false},
                         {"dialogue right frame", 12, 74, 9, 2, false, false},
                         {"dialogue text, blue on green", 4, 6, 4, 2, false, false},
                         {"dialogue blank", 10, 40, 4, 2, false, false}}},
        TerminalColours{"xterm",  // 8 colours, 64 pairs
                        {{"panel frame, light grey on blue", 0, 0, 7, 4, false, false},
                         {"dialogue frame, bright as bold", 3, 5, 1, 2, true, false},
                         {"dialogue text", 4, 6, 4, 2, false, false}}},
        TerminalColours{"vt100",  // no colours
                        {{"panel frame, background as reverse", 0, 0, -1, -1, false, true},
                         {"dialogue frame, bright as bold", 3, 5, -1, -1, true, true},
                         {"dialogue text", 4, 6, -1, -1, false, true}}}),
    [](const auto& case_info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "tmux-256color"
      // becomes "tmux_256color".
      std::string name = case_info.param.term;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// A locale of the folder's own, made with localedef; false where it cannot be.
bool make_locale(const std::filesystem::path& dir, const char* source, const char* charset,
                 const std::string& name) {
  // The slash in the path handed to localedef makes it write a folder there instead of adding to
  // the system's own locales, so no special rights are needed and nothing outside the given folder
  // changes.
  const std::filesystem::path folder = dir / "locales";
  std::filesystem::create_directories(folder);
  return run_process({"localedef", "-i", source, "-f", charset, (folder / name).string()}).status ==
             0 &&
         std::filesystem::exists(folder / name);
}

// The texts come out transliterated and the frames as +, - and |. The locale is built for the
// test, as the system may not have it; where it cannot be built the test is skipped.
TEST_F(ProgramInTmux, PlainAsciiWhereTheLocaleLacksTheGlyphs) {
  // A generated locale of a character set without Cyrillic or box drawing.
  SessionOptions options;
  options.lang = "en_US.ISO-8859-1";
  // A relative path, looked up from the folder the program runs in; make_locale creates "locales"
  // under the folder that prepare is given.
  options.environment = {"LOCPATH=locales"};
  bool made = false;
  // The lambda holds references to `made` and `options`, so both must live until start has called
  // it. It only records the outcome; the skip has to come from the test's own body, after start
  // returns.
  options.prepare = [&](const std::filesystem::path& dir) {
    made = make_locale(dir, "en_US", "ISO-8859-1", options.lang);
  };
  // Not start_at_prompt: fully_drawn looks for the Cyrillic prompt and a line-drawing corner,
  // neither of which appears in this locale.
  const TmuxSession& session = start(options);
  if (!made) GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here";
  ASSERT_TRUE(session.wait_until([](const std::string& s) {
    return cells_of(line_at(s, 24), 79, 1) == "+" && s.find("Vvedite") != std::string::npos;
  })) << session.screen();
  const std::string screen = session.screen();
  // In UTF-8 each byte of a character beyond ASCII has the top bit set, so this one test rules out
  // Cyrillic and line drawing alike.
  for (const char c : screen) ASSERT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << screen;
  EXPECT_EQ(cells_of(line_at(screen, 3), 5, 3), "+--");
  // One Latin letter stands for each Cyrillic one, so the title keeps its 24 cells and its place
  // at column 28.
  EXPECT_EQ(cells_of(line_at(screen, 3), 28, 24), "VZAIMOZACETY PREDPRIATIJ");
  EXPECT_EQ(cells_of(line_at(screen, 4), 5, 2), "|S");
  EXPECT_EQ(cells_of(line_at(screen, 5), 6, 25), "Vvedite pervogo dolznika:");
}

// Where the locale knows no Cyrillic (C, or one the system has not
// generated), the dialogue takes C.UTF-8's character type: Cyrillic shows
// and is typed. NO_COLOR draws it without colours. -f names the ledger.
struct LocaleCase {
  // Becomes the test's name as it is, so it must hold letters, digits and underscores only.
  const char* name;
  const char* lang;
  bool no_colour;
};

class LocaleFallback : public ProgramInTmux, public ::testing::WithParamInterface<LocaleCase> {};

// Whether a capture with escapes sets a colour: SGR 30-49, 90-107, 38 or
// 48, but 39 and 49, the default colours, which tmux writes after every
// change of attributes.
bool sets_a_colour(const std::string& capture) {
  // Walks the escape sequences one by one and splits each one's parameters into numbers. "1;34"
  // gives 1, which is no colour, then 34, which returns true; "39;49" gives only the two defaults
  // and the walk goes on. An extended colour is caught by its leading 38 or 48, so its further
  // numbers are never looked at.
  for (std::size_t at = capture.find("\x1B["); at != std::string::npos;
       at = capture.find("\x1B[", at + 1)) {
    const std::size_t end = capture.find('m', at);
    // No later sequence can end in an m either, so the search is over.
    if (end == std::string::npos) break;
    std::string parameters = capture.substr(at + 2, end - at - 2);
    // Colour parameters may be parted by colons as well as semicolons; with one separator a single
    // split handles both forms.
    for (char& c : parameters)
      if (c == ':') c = ';';
    std::size_t from = 0;
    while (from <= parameters.size()) {
      // For the last word find returns npos, which min turns into the end of the text. `from` then
      // becomes size + 1 and the loop ends. Empty parameters give one empty word, which is passed
      // over.
      const std::size_t to = std::min(parameters.find(';', from), parameters.size());
      const std::string word = parameters.substr(from, to - from);
      // Only pure digits may reach stoi, which throws on text without a leading number. When a
      // sequence of another kind is met, the stretch up to the next m can hold letters or marks,
      // and such words are skipped.
      if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
        const int value = std::stoi(word);
        const bool colour = (value >= 30 && value <= 49) || (value >= 90 && value <= 107);
        if (colour && value != 39 && value != 49) return true;
      }
      from = to + 1;
    }
  }
  return false;
}

// Takes one answer through to its first chain in a locale without Cyrillic. The amount asked for
// is 100 but the ledger's only debt is 50, so the sum shown must be 50.
TEST_P(LocaleFallback, CyrillicShowsAndIsTaken) {
  SessionOptions options;
  options.lang = GetParam().lang;
  if (GetParam().no_colour) options.environment = {"NO_COLOR=1"};
  // Not db.txt: there is none here.
  options.files = {{"other ledger.txt",
                    "db_dan(\"\x88\xA2\xA0\xAD\xAE\xA2\",50,\"\x8F\xA5\xE2\xE0\xAE\xA2\")\r\n"}};
  options.arguments = {"-f", "other ledger.txt"};
  const TmuxSession& session = start_at_prompt(options);
  const std::string styled = session.styled_screen();
  // Checked both ways: NO_COLOR must take the colours away, and without it they must be there,
  // which also shows that sets_a_colour can find one.
  EXPECT_EQ(sets_a_colour(styled), !GetParam().no_colour) << styled;
  EXPECT_NE(session.screen().find("ВЗАИМОЗАЧЕТЫ ПРЕДПРИЯТИЙ"), std::string::npos);
  run_steps(session, {{"Иванов", {}, std::string(kAskDebtor) + "Иванов"},
                      {"", {"Enter"}, kAskAmount},
                      {"100", {"Enter"}, "Цепочка номер 1:"}});
  EXPECT_NE(session.screen().find("Петров"), std::string::npos) << session.screen();
  EXPECT_NE(session.screen().find("Сумма зачета: 50"), std::string::npos) << session.screen();
  // The break key ends the run while the chain is still on the screen.
  session.keys({"C-\\"});
  expect_ended(session, 0);
  // With -f the program must not have made the ledger of the default name as a side effect.
  EXPECT_FALSE(std::filesystem::exists(session.dir() / "db.txt"));
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleFallback,
                         ::testing::Values(LocaleCase{"C", "C", false},
                                           LocaleCase{"UngeneratedRussianWithoutColour",
                                                      "ru_RU.UTF-8", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ProgramInTmux, WholeDialogueWithCyrillicInput) {
  SessionOptions options;
  // An empty ledger has no debts, so the dialogue goes straight from the amount to the message
  // that there are no debtors.
  options.files = {{"db.txt", ""}};
  const TmuxSession& session = start_at_prompt(options);
  run_steps(session, {{"Иванов", {}, std::string(kAskDebtor) + "Иванов"},
                      {"", {"Enter"}, kAskAmount},
                      {"100", {}, std::string(kAskAmount) + "100"},
                      {"", {"Enter"}, kPressAnyKey}});
  const std::string screen = session.screen();
  EXPECT_NE(screen.find(kChains), std::string::npos) << screen;
  EXPECT_NE(screen.find(kNoDebtors), std::string::npos) << screen;
  // The cursor waits just past the closing request.
  const auto lines = lines_of(screen);
  // The row is searched for, not assumed. If the request is missing, the loop stops at the number
  // of lines, a row below the last one, and the cursor check then fails.
  int request_row = 0;
  while (request_row < static_cast<int>(lines.size()) &&
         lines[static_cast<std::size_t>(request_row)].find(kPressAnyKey) == std::string::npos)
    ++request_row;
  EXPECT_TRUE(cursor_reaches(session, request_row, 6 + code_points(kPressAnyKey)));
  session.type("q");
  expect_ended(session, 0);
  EXPECT_EQ(session.read("stderr.txt"), "");
}

// From "abcd", two Lefts put the cursor between b and c, BSpace removes b, Home and DC remove a,
// and End with X gives "cdX". Each key leaves its own mark on the result, so one that is not
// recognized changes the text.
TEST_F(ProgramInTmux, EditingKeysReachTheLineEditor) {
  const TmuxSession& session = start_at_prompt();
  session.type("abcd");
  session.keys({"Left", "Left", "BSpace", "Home", "DC", "End"});
  session.type("X");
  // The blank after the answer is part of the check: it shows that nothing of the old, longer text
  // is left behind it.
  ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + "cdX ")) << session.screen();
  EXPECT_TRUE(cursor_reaches(session, 5, kAnswerColumn + 3));
}

// Keys the line editor ignores must neither end the input, nor show up as
// text, nor stop the program or its output.
TEST_F(ProgramInTmux, IgnoredKeysLeaveTheAnswerAlone) {
  const TmuxSession& session = start_at_prompt();
  const std::vector<std::vector<std::string>> groups = {
      {"C-c"}, {"C-s"}, {"C-q"}, {"C-z"}, {"C-v"}, {"C-o"}, {"Up", "Down"}, {"PPage", "NPage"},
      {"IC"},  {"F1"},  {"F5"},  {"F10"}, {"F11"}, {"F12"},
  };
  // An ignored key gives nothing to wait for, so a letter is typed after each group and the whole
  // answer so far is awaited: "a" after the first group, "ab" after the second, up to "n" for the
  // fourteenth. If a key stopped the output, left text or ended the input, the expected line would
  // not come.
  std::string answer;
  char marker = 'a';
  for (const auto& group : groups) {
    SCOPED_TRACE(group.front());
    session.keys(group);
    session.type(std::string(1, marker));
    answer.push_back(marker++);
    ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + answer + " ")) << session.screen();
  }
  // A single look without waiting is enough, as the program has just echoed the last letter.
  EXPECT_FALSE(session.wait_for_exit(0ms).has_value());
  // A character without a code page 866 glyph is dropped with a bell.
  session.type("€z");
  // Only the z may join the answer. It also serves as the marker that the character before it has
  // been dealt with.
  ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + answer + "z ")) << session.screen();
}

// The parameter is the terminal type that the program is told, while tmux stays the real terminal.
class ForeignTerminal : public ProgramInTmux, public ::testing::WithParamInterface<const char*> {};

// tmux sends its own sequences for the keys, whatever the terminal type
// says: with another type's terminfo entry many are unknown to ncurses and
// must still be keys, and no sequence may read as Esc.
TEST_P(ForeignTerminal, ItsKeysAreKeysAndNoneIsEsc) {
  SessionOptions options;
  options.term = GetParam();
  const TmuxSession& session = start_at_prompt(options);
  session.type("abcd");
  session.keys({"Left", "Left", "BSpace", "Home", "DC", "End"});
  session.type("X");
  ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + "cdX ")) << session.screen();
  // In "cdX", Home and Right put the cursor after c, IC must do nothing, and Y then makes "cYdX".
  session.keys({"Home", "Right", "IC"});
  session.type("Y");
  ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + "cYdX ")) << session.screen();
  // The cursor still stands after Y; the markers below are expected at the end of the answer, so
  // it has to move there first.
  session.keys({"End"});
  // Keys the editor ignores, with modifiers, and sequences that name no key.
  std::string answer = "cYdX";
  char marker = 'a';
  // With -H tmux takes the arguments after it as bytes in hexadecimal, which allows sequences that
  // have no key name. 1b 5b 39 39 7e, for one, is the escape character followed by "[99~". If its
  // first byte were read as Esc, the program would end.
  const std::vector<std::vector<std::string>> groups = {
      {"PPage", "NPage"},
      {"Up", "Down"},
      {"F1", "F4", "F5", "F12"},
      {"C-Left"},
      {"S-F3"},
      {"M-Up"},
      {"C-End"},
      {"-H", "1b", "5b", "39", "39", "7e"},
      {"-H", "1b", "5b", "32", "30", "30", "7e"},  // the start of a bracketed paste
      {"-H", "1b", "4f", "5a"},
  };
  for (const auto& group : groups) {
    SCOPED_TRACE(group.front() + (group.size() > 1 ? " " + group[1] : std::string()));
    session.keys(group);
    session.type(std::string(1, marker));
    answer.push_back(marker++);
    ASSERT_TRUE(session.wait_for_text(std::string(kAskDebtor) + answer + " ")) << session.screen();
  }
  EXPECT_FALSE(session.wait_for_exit(0ms).has_value());
  // After all the ignored sequences the input must still be accepted as an answer, and a real Esc
  // must still end the run.
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(kAskAmount)) << session.screen();
  session.keys({"Escape"});
  // vt100 has no alternate screen to leave: the modes are what must come back.
  expect_exit(session, 0);
}

INSTANTIATE_TEST_SUITE_P(Types, ForeignTerminal,
                         ::testing::Values("xterm-256color", "vt100", "linux", "rxvt"),
                         [](const auto& case_info) {
                           std::string name = case_info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST_F(ProgramInTmux, TerminalModesWhileRunning) {
  const TmuxSession& session = start_at_prompt();
  // Asks about the pane's terminal from outside while the program holds it, so the modes seen are
  // those in force at the prompt.
  const ProcessResult stty = run_process({"stty", "-a", "-F", session.pane_tty()});
  ASSERT_EQ(stty.status, 0) << stty.err;
  std::map<std::string, std::string> characters;
  std::set<std::string> flags;
  std::istringstream in(stty.out);
  // stty writes special characters as "intr = ^C;" and flags as single words. The last two words
  // are remembered: when the previous one is "=", the one before it is the name and the current
  // word, cut at its semicolon, is the value. All words also go into `flags`, where only the
  // expected ones are looked up.
  for (std::string word, previous, before_previous; in >> word;) {
    if (previous == "=") characters[before_previous] = word.substr(0, word.find(';'));
    flags.insert(word);
    before_previous = previous;
    previous = word;
  }
  const std::pair<const char*, const char*> expected_characters[] = {
      {"intr", "<undef>"}, {"susp", "<undef>"}, {"quit", "^\\"}};
  // Without intr and susp, Ctrl-C and Ctrl-Z arrive as ordinary input, which the tests of ignored
  // keys and of the last key depend on. The quit character stays, and isig below must be on for it
  // to raise a signal.
  for (const auto& [name, value] : expected_characters) {
    SCOPED_TRACE(name);
    EXPECT_EQ(characters[name], value) << stty.out;
  }
  // With -ixon, Ctrl-S and Ctrl-Q no longer halt and resume the output; with -iexten, Ctrl-V is
  // not taken by the terminal driver; -icanon and -echo leave line editing and echo to the
  // program.
  for (const char* flag : {"-ixon", "-iexten", "-icanon", "-echo", "isig"}) {
    SCOPED_TRACE(flag);
    EXPECT_TRUE(flags.count(flag)) << stty.out;
  }
}

// The steps lead to the place in the dialogue where the stop keys are pressed; with none, that
// place is the debtor prompt.
struct StopCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> stop_keys;
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class StopKeys : public ProgramInTmux, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopKeys, EndTheRunCleanly) {
  SessionOptions options;
  options.files = {{"db.txt", ""}};
  const TmuxSession& session = start_at_prompt(options);
  run_steps(session, GetParam().steps);
  // run_steps has already waited for the last prompt, so the keys are read there and not at an
  // earlier one.
  session.keys(GetParam().stop_keys);
  expect_ended(session, 0);
}

// Fits the empty ledger of EndTheRunCleanly: no chains come between the amount and the closing
// request for a key.
const std::vector<Step> kToTheLastKey = {{"Петров", {"Enter"}, kAskAmount},
                                         {"5", {"Enter"}, kPressAnyKey}};

INSTANTIATE_TEST_SUITE_P(Keys, StopKeys,
                         ::testing::Values(StopCase{"EscapeAtTheDebtorPrompt", {}, {"Escape"}},
                                           StopCase{"BreakKeyAtTheDebtorPrompt", {}, {"C-\\"}},
                                           StopCase{"BreakKeyAtTheAmountPrompt",
                                                    {{"Петров", {"Enter"}, kAskAmount}},
                                                    {"C-\\"}},
                                           StopCase{"CtrlZAtTheLastKey", kToTheLastKey, {"C-z"}},
                                           StopCase{"CtrlCAtTheLastKey", kToTheLastKey, {"C-c"}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The expected status follows the shell's custom of 128 plus the signal's number for a run ended
// by a signal, such as 143 for SIGTERM. SIGINT and SIGQUIT count as an ordinary end of the
// dialogue instead, with status 0.
struct SignalCase {
  const char* name;
  int signal_number;
  int status;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class Signals : public ProgramInTmux, public ::testing::WithParamInterface<SignalCase> {};

// Sends the signal straight to the program's process, not through the keyboard, and expects the
// shell's screen back even after a fault signal such as SIGSEGV.
TEST_P(Signals, GiveTheTerminalBack) {
  const TmuxSession& session = start_at_prompt();
  const auto pid = session.program_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(*pid, GetParam().signal_number), 0);
  expect_ended(session, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Delivered, Signals,
                         ::testing::Values(SignalCase{"Term", SIGTERM, 128 + SIGTERM},
                                           SignalCase{"Hangup", SIGHUP, 128 + SIGHUP},
                                           SignalCase{"Interrupt", SIGINT, 0},
                                           SignalCase{"Quit", SIGQUIT, 0},
                                           SignalCase{"Segfault", SIGSEGV, 128 + SIGSEGV},
                                           SignalCase{"FloatingPoint", SIGFPE, 128 + SIGFPE}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Bounds on the time from sending Esc to the program's end. A lone Esc may be the start of a key's
// sequence, so ncurses waits a while before it counts as a key; ESCDELAY sets that time in
// milliseconds.
struct EscapeTiming {
  const char* name;
  std::vector<std::string> environment;
  std::chrono::milliseconds at_least;
  std::chrono::milliseconds at_most;
};
void PrintTo(const EscapeTiming& c, std::ostream* os) {
  *os << c.name;
}

class EscapeDelay : public ProgramInTmux, public ::testing::WithParamInterface<EscapeTiming> {};

TEST_P(EscapeDelay, DecidesHowSoonEscapeCounts) {
  SessionOptions options;
  options.environment = GetParam().environment;
  const TmuxSession& session = start_at_prompt(options);
  // Taken before the key is sent, so the time tmux needs to deliver it is counted too. The upper
  // bounds leave room for that.
  const auto sent = std::chrono::steady_clock::now();
  session.keys({"Escape"});
  std::chrono::milliseconds waited{};
  for (;;) {
    // Measured before looking for the exit, so the time spent on the look that finds it is not
    // added to the result.
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    if (std::filesystem::exists(session.dir() / "program.pid") &&
        session.wait_for_exit(0ms).has_value())
      break;
    // Keeps a program that never reacts to Esc from holding the test in this loop for good.
    ASSERT_LT(waited, 10s);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(waited, GetParam().at_least);
  // For the case with ESCDELAY=1500 the lower bound is the telling one, 1400 ms; its upper bound
  // is no tighter than the loop's own limit.
  EXPECT_LE(waited, GetParam().at_most);
  expect_ended(session, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EscapeDelay,
    ::testing::Values(EscapeTiming{"Default", {}, 0ms, 800ms},
                      EscapeTiming{"FromTheEnvironment", {"ESCDELAY=1500"}, 1400ms, 10s}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct Size {
  int width;
  int height;
};
void PrintTo(const Size& c, std::ostream* os) {
  *os << c.width << "x" << c.height;
}

class SmallTerminal : public ProgramInTmux, public ::testing::WithParamInterface<Size> {};

// The expected note is cut to the terminal's width and stripped of blanks at its end. At width 20
// the cut leaves "Терминал мал: нужно " with a blank last, so 19 characters are compared; at width
// 3 only "Тер" remains.
TEST_P(SmallTerminal, ShowsWhatFitsAndSaysSo) {
  SessionOptions options;
  options.width = GetParam().width;
  options.height = GetParam().height;
  // tmux drops the blanks at the end of a line.
  std::string note = cells_of("Терминал мал: нужно 80x25", 0, options.width);
  while (note.ends_with(' ')) note.pop_back();
  // Not start_at_prompt: each of these sizes lacks the panel's last row or last column, so the
  // corner that fully_drawn looks for cannot show.
  const TmuxSession& session = start(options);
  // The note belongs on the terminal's last row, over whatever part of the panel would be there.
  const auto last = static_cast<std::size_t>(options.height - 1);
  ASSERT_TRUE(session.wait_until([&](const std::string& s) {
    return line_at(s, last).starts_with(note);
  })) << session.screen();
  const std::string screen = session.screen();
  const int shown = std::min(options.width, 80);
  // The panel is cut off at the right edge, not squeezed: the top row is the beginning of the full
  // frame, without its right corner if the terminal is narrower than 80.
  EXPECT_EQ(line_at(screen, 0), cells_of(full_top_row(), 0, shown)) << screen;
  EXPECT_EQ(static_cast<int>(lines_of(screen).size()), options.height);
  // Still alive and listening.
  session.keys({"Escape"});
  expect_exit(session, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(Size{60, 20}, Size{20, 5}, Size{79, 25}, Size{80, 24},
                                           Size{3, 2}),
                         [](const auto& case_info) {
                           return std::to_string(case_info.param.width) + "x" +
                                  std::to_string(case_info.param.height);
                         });

// Shrinks below the panel's size and then grows beyond it, so both the note and its removal are
// seen.
TEST_F(ProgramInTmux, RedrawsWhenTheTerminalChangesSize) {
  const TmuxSession& session = start_at_prompt();
  session.resize(60, 20);
  ASSERT_TRUE(session.wait_for_text("Терминал мал")) << session.screen();
  session.resize(100, 30);
  // Both conditions are needed: the note must be gone and the panel whole, as either may come
  // first while the screen is redrawn.
  ASSERT_TRUE(session.wait_until([](const std::string& s) {
    return s.find("Терминал мал") == std::string::npos && fully_drawn(s);
  })) << session.screen();
  const std::string screen = session.screen();
  EXPECT_EQ(line_at(screen, 0), full_top_row());
  EXPECT_EQ(cells_of(line_at(screen, 3), 28, 24), kTitle);
  // The panel fills rows 0 to 24; the five rows that a height of 30 adds must hold nothing left
  // over from the smaller screens.
  for (std::size_t row = 25; row < 30; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(line_at(screen, row), "");
  }
  // The prompt must still take input after the redraws, not merely be shown.
  session.type("ж");
  EXPECT_TRUE(session.wait_for_text(std::string(kAskDebtor) + "ж")) << session.screen();
}

// `because` is a piece of text that the error line must contain, here the terminal type that was
// refused.
struct UnusableTerm {
  const char* term;
  const char* because;
};
void PrintTo(const UnusableTerm& c, std::ostream* os) {
  *os << c.term;
}

class UnusableTerminal : public ProgramInTmux,
                         public ::testing::WithParamInterface<UnusableTerm> {};

TEST_P(UnusableTerminal, RefusesWithOneLine) {
  SessionOptions options;
  options.term = GetParam().term;
  const TmuxSession& session = start(options);
  // No prompt is waited for, since the program must end by itself without drawing one.
  const auto status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_EQ(*status, 2);
  const std::string error = session.read("stderr.txt");
  EXPECT_TRUE(error.starts_with("zachet: ")) << error;
  EXPECT_NE(error.find(GetParam().because), std::string::npos) << error;
  // The first line break must be the last character, which means exactly one line. On an empty
  // text npos would equal size() - 1 and pass, so the check of the beginning above is needed along
  // with this one.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  // The terminal's settings from before and after the run must be the same, so a refusal leaves no
  // changed modes behind.
  EXPECT_EQ(session.read("stty.after"), session.read("stty.before"));
}

INSTANTIATE_TEST_SUITE_P(Types, UnusableTerminal,
                         ::testing::Values(UnusableTerm{"no-such-terminal", "no-such-terminal"},
                                           UnusableTerm{"dumb", "dumb"}),
                         [](const auto& case_info) {
                           std::string name = case_info.param.term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Run as a plain child process, the program must refuse with status 2 and keep standard output
// empty, so that its message goes to standard error alone.
TEST(ProgramWithoutTerminal, RefusesToStart) {
  const ProcessResult result = run_process({ZACHET_PROGRAM});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("zachet: ")) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

TEST(ProgramWithoutTerminal, AnswersTheCommandLine) {
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string out_starts;
    std::string err_starts;
  };
  const Case cases[] = {
      {{ZACHET_PROGRAM, "--help"}, 0, "zachet - ", ""},
      {{ZACHET_PROGRAM, "--version"}, 0, "zachet " ZACHET_VERSION_TEXT "\n", ""},
      {{ZACHET_PROGRAM, "--bogus"}, 2, "", "zachet: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    const ProcessResult result = run_process(c.argv);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out.starts_with(c.out_starts)) << result.out;
    // starts_with is true of any text when the prefix is empty. Comparing the emptiness as well
    // makes "" in a case mean that nothing may be written, and the same holds for standard error
    // below.
    EXPECT_EQ(result.out.empty(), c.out_starts.empty()) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.err_starts)) << result.err;
    EXPECT_EQ(result.err.empty(), c.err_starts.empty()) << result.err;
  }
}

// The listing and the count of the worked example, in the dialogue's
// numbering, from the sample ledger.
TEST(ProgramWithoutTerminal, ListsTheWorkedExample) {
  // Three steps up from this source file's own path lead from tests/e2e to the top folder, so
  // moving the file to another depth breaks the lookup.
  const std::string examples =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  const struct {
    const char* command;
    // The count agrees with the listing: three chains, and 4 + 3 + 4 = 11 names in them.
    std::string out;
  } cases[] = {
      {"--list",
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\n"
       "2\t100\tЭпсилон\tБета\tАльфа\n"
       "3\t50\tФобос\tДельта\tБета\tАльфа\n"},
      {"--count", "3 11\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The shell enters the examples folder, so the program finds its ledger there without being
    // told a path. The values are passed as $1, $2 and $3 and need no quoting inside the script;
    // the "sh" before them only fills $0. exec puts the program in the shell's place, so the
    // status is the program's own.
    const ProcessResult result =
        run_process({"sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\" Альфа 1000", "sh", examples,
                     ZACHET_PROGRAM, c.command});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace zachet::e2e
