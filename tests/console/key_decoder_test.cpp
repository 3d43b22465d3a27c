/*
 * Covers the path from raw terminal input to PC key codes at four entry points. decode_character
 * and decode_function_key each map one value to an Input; decode_escape judges the text behind an
 * ESC and reports a state, an Input and a length; read_after_escape pulls items through a callback
 * until it has a result. Tables of expected values drive the first three, and a fixture with a
 * scripted input drives the last. Repeated reads in a test share one script, so leftovers of one
 * reach the next.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/key.h"
#include "text/cp866.h"

namespace zachet::console {
namespace {

TEST(DecodeCharacter, ControlsAndText) {
  // Characters are looked up by code point and not passed through as bytes: Ж becomes 0x86, while
  // U+0085 is unmappable although 0x85 is a valid CP866 byte. Unmappable and ignored are distinct
  // kinds, so a character outside the code page can be told from a NUL.
  const std::pair<char32_t, Input> cases[] = {
      {U'\r', key_input(plain_key(keys::kEnter))},
      {U'\n', key_input(plain_key(keys::kEnter))},
      {0x7F, key_input(plain_key(keys::kBackspace))},
      {0x08, key_input(plain_key(keys::kBackspace))},
      {0x09, key_input(plain_key(keys::kTab))},
      {0x1B, key_input(plain_key(keys::kEscape))},
      {0x03, key_input(plain_key(0x03))},
      {0x1A, key_input(plain_key(keys::kCtrlZ))},
      {0x13, key_input(plain_key(0x13))},
      {U'a', key_input(plain_key('a'))},
      {U'Ж', key_input(plain_key(0x86))},
      {U'ё', key_input(plain_key(0xF1))},
      {U'№', key_input(plain_key(0xFC))},
      {U'€', {InputKind::unmappable, {}}},
      {0x85, {InputKind::unmappable, {}}},
      {0x00, {InputKind::ignored, {}}},
  };
  for (const auto& [character, input] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(character));
    EXPECT_EQ(decode_character(character), input);
  }
}

TEST(DecodeCharacter, EveryGlyphTypesItsByte) {
  for (int byte = 0x20; byte < 256; ++byte) {
    // The glyph of 0x7F cannot be typed; the second loop covers it.
    if (byte == 0x7F) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(decode_character(text::kCp866Glyphs[byte]),
              key_input(plain_key(static_cast<std::uint8_t>(byte))));
  }
  // The glyphs of control bytes would type control keys (♪ is 0x0D, Enter).
  for (const int byte : {0x01, 0x0D, 0x1B, 0x1A, 0x7F}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(decode_character(text::kCp866Glyphs[byte]), (Input{InputKind::unmappable, {}}));
  }
}

TEST(DecodeFunctionKey, PcScanCodes) {
  // Cursor and function keys become extended keys, but Enter and Backspace must give the same
  // plain bytes as their characters do in decode_character. F11 and F12 do not continue the run
  // that ends with F10 at 68; they are 133 and 134. A code without a key, such as the cast 200, is
  // ignored.
  const std::pair<FunctionKey, Input> cases[] = {
      {FunctionKey::left, key_input(extended_key(75))},
      {FunctionKey::right, key_input(extended_key(77))},
      {FunctionKey::up, key_input(extended_key(72))},
      {FunctionKey::down, key_input(extended_key(80))},
      {FunctionKey::home, key_input(extended_key(71))},
      {FunctionKey::end, key_input(extended_key(79))},
      {FunctionKey::page_up, key_input(extended_key(73))},
      {FunctionKey::page_down, key_input(extended_key(81))},
      {FunctionKey::insert, key_input(extended_key(82))},
      {FunctionKey::delete_char, key_input(extended_key(83))},
      {FunctionKey::f1, key_input(extended_key(59))},
      {FunctionKey::f2, key_input(extended_key(60))},
      {FunctionKey::f10, key_input(extended_key(68))},
      {FunctionKey::f11, key_input(extended_key(133))},
      {FunctionKey::f12, key_input(extended_key(134))},
      {FunctionKey::enter, key_input(plain_key(13))},
      {FunctionKey::backspace, key_input(plain_key(0x08))},
      {FunctionKey::resize, {InputKind::resize, {}}},
      {FunctionKey::none, {InputKind::ignored, {}}},
      {static_cast<FunctionKey>(200), {InputKind::ignored, {}}},
  };
  for (const auto& [code, input] : cases) {
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(decode_function_key(code), input);
  }
}

Input scan(std::uint8_t code) {
  return key_input(extended_key(code));
}
Input typed(std::uint8_t byte) {
  return key_input(plain_key(byte));
}
// This is a key input and not an ignored one: in read_line such a key rings the bell.
const Input kNothing = key_input(kMeaninglessKey);

// What follows the ESC, and the PC key it is, whatever the terminfo entry.
TEST(DecodeEscape, TheCommonTerminalsKeys) {
  // Each expected scan code includes the modifier: Left is 75, and with Ctrl, as in [1;5D, 115.
  // Shift leaves Home at 71. Different spellings must meet in one code: [1;5A and Oa both give
  // 141, and [1;3A and an extra ESC before [A both give 152. In the group without a PC key the
  // sequence is still complete, so its characters are consumed and do not turn into typed text.
  const std::pair<std::u32string_view, Input> cases[] = {
      // xterm, cursor keys in normal and application mode
      {U"[A", scan(72)},
      {U"[B", scan(80)},
      {U"[C", scan(77)},
      {U"[D", scan(75)},
      {U"[H", scan(71)},
      {U"[F", scan(79)},
      {U"OA", scan(72)},
      {U"OD", scan(75)},
      {U"OH", scan(71)},
      {U"OF", scan(79)},
      // F1-F4 in SS3 form, the rest as vt220 numbers
      {U"OP", scan(59)},
      {U"OQ", scan(60)},
      {U"OR", scan(61)},
      {U"OS", scan(62)},
      {U"[11~", scan(59)},
      {U"[12~", scan(60)},
      {U"[13~", scan(61)},
      {U"[14~", scan(62)},
      {U"[15~", scan(63)},
      {U"[17~", scan(64)},
      {U"[18~", scan(65)},
      {U"[19~", scan(66)},
      {U"[20~", scan(67)},
      {U"[21~", scan(68)},
      {U"[23~", scan(133)},
      {U"[24~", scan(134)},
      // vt220, tmux, the Linux console and rxvt editing keys
      {U"[1~", scan(71)},
      {U"[2~", scan(82)},
      {U"[3~", scan(83)},
      {U"[4~", scan(79)},
      {U"[5~", scan(73)},
      {U"[6~", scan(81)},
      {U"[7~", scan(71)},
      {U"[8~", scan(79)},
      // the Linux console's F1-F5
      {U"[[A", scan(59)},
      {U"[[C", scan(61)},
      {U"[[E", scan(63)},
      // xterm's modifiers: Shift 2, Alt 3, Ctrl 5, Ctrl-Shift 6, Meta 9
      {U"[1;2H", scan(71)},
      {U"[1;5H", scan(119)},
      {U"[1;5D", scan(115)},
      {U"[1;5C", scan(116)},
      {U"[1;5A", scan(141)},
      {U"[1;6B", scan(145)},
      {U"[1;3A", scan(152)},
      {U"[1;9F", scan(159)},
      {U"[1;2P", scan(84)},
      {U"[1;5S", scan(97)},
      {U"[1;3Q", scan(105)},
      {U"[5;5~", scan(132)},
      {U"[6;3~", scan(161)},
      {U"[3;5~", scan(147)},
      {U"[2;3~", scan(162)},
      {U"[15;2~", scan(88)},
      {U"[24;5~", scan(138)},
      {U"[23;3~", scan(139)},
      {U"O5P", scan(94)},
      {U"O2A", scan(72)},
      // rxvt: ^ Ctrl, $ Shift, @ both; lower-case arrows
      {U"[7^", scan(119)},
      {U"[8$", scan(79)},
      {U"[5^", scan(132)},
      {U"[3@", scan(147)},
      {U"[11^", scan(94)},
      {U"[23$", scan(135)},
      {U"[a", scan(72)},
      {U"[d", scan(75)},
      {U"Oa", scan(141)},
      {U"Od", scan(115)},
      // the numeric keypad in application mode
      {U"Op", typed('0')},
      {U"Oy", typed('9')},
      {U"OM", typed(keys::kEnter)},
      {U"Ok", typed('+')},
      {U"Om", typed('-')},
      {U"On", typed('.')},
      {U"Oj", typed('*')},
      // an ESC before (Alt, or Meta as rxvt sends it)
      {U"\x1b[A", scan(152)},
      {U"\x1b[5~", scan(153)},
      {U"\x1bOP", scan(104)},
      // complete, but no key of the PC: one press that means nothing
      {U"[Z", kNothing},
      {U"[E", kNothing},
      {U"[99~", kNothing},
      {U"[25~", kNothing},
      {U"[~", kNothing},
      {U"[2;5A", kNothing},
      {U"[?1;2c", kNothing},
      {U"[200~", kNothing},
      {U"[2 q", kNothing},
      {U"[[F", kNothing},
      {U"OE", kNothing},
      {U"O?P", kNothing},
      {U"\x1bOp", kNothing},
      {U"x", kNothing},
      {U"\r", kNothing},
      {U"ж", kNothing},
      {U"\x1bx", kNothing},
      {U"\x1b\x1b", kNothing},
  };
  for (const auto& [after, input] : cases) {
    SCOPED_TRACE(std::string(after.begin(), after.end()));
    // The length must equal the whole text, which proves that nothing of the sequence is left to
    // be read as ordinary characters.
    EXPECT_EQ(decode_escape(after), (EscapeDecoding{SequenceState::complete, input, after.size()}));
  }
}

// Only a complete sequence is a key; a character that cannot go on is no
// part of the sequence (it begins something else).
TEST(DecodeEscape, PartialBrokenAndFollowedSequences) {
  const struct {
    std::u32string_view after;
    SequenceState state;
    // Characters that belong to the sequence, not counting the ESC before it. For a broken one the
    // offender is left out: [1 followed by 0x01 gives 2. For a complete one the text behind is
    // left out: [1~[2~ gives 3. While more is needed it is 0.
    std::size_t length;
  } cases[] = {
      {U"[", SequenceState::needs_more, 0},     {U"[1", SequenceState::needs_more, 0},
      {U"[1;", SequenceState::needs_more, 0},   {U"[1;5", SequenceState::needs_more, 0},
      {U"[2 ", SequenceState::needs_more, 0},   {U"[[", SequenceState::needs_more, 0},
      {U"O", SequenceState::needs_more, 0},     {U"O5", SequenceState::needs_more, 0},
      {U"\x1b", SequenceState::needs_more, 0},  {U"\x1b[", SequenceState::needs_more, 0},
      {U"[1\x01", SequenceState::broken, 2},    {U"[\x1b", SequenceState::broken, 1},
      {U"O\x7f", SequenceState::broken, 1},     {U"[[\x1b", SequenceState::broken, 2},
      {U"\x1b[\x03", SequenceState::broken, 2}, {U"[1;5é", SequenceState::broken, 4},
      {U"[ 1", SequenceState::broken, 2},       {U"[Ax", SequenceState::complete, 2},
      {U"[1~[2~", SequenceState::complete, 3},  {U"xy", SequenceState::complete, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.after.begin(), c.after.end()));
    const EscapeDecoding decoding = decode_escape(c.after);
    EXPECT_EQ(decoding.state, c.state);
    EXPECT_EQ(decoding.length, c.length);
  }
  // An ESC with nothing behind it is the Esc key itself, complete with length 0, and not a
  // sequence that needs more.
  EXPECT_EQ(decode_escape(U""), (EscapeDecoding{SequenceState::complete, typed(keys::kEscape), 0}));
}

// The terminal's input after an ESC, as the curses terminal reads it: a
// nullopt is a wait that found nothing.
class ReadAfterEscape : public ::testing::Test {
 protected:
  // ncurses' numbers for Up and Delete; the decoder passes them on unread.
  static constexpr std::uint32_t kUpCode = 0403;
  static constexpr std::uint32_t kDeleteCode = 0512;

  // The flag false marks a character, true a code that ncurses has already decoded, so equal
  // numbers of the two kinds stay distinct.
  void give(std::u32string_view text) {
    for (const char32_t c : text) script_.push_back(TerminalInput{false, c});
  }
  void give_code(std::uint32_t code) { script_.push_back(TerminalInput{true, code}); }
  void give_nothing() { script_.push_back(std::nullopt); }
  AfterEscape read() {
    // The callback's argument says whether the reader will wait for the item. An exhausted script
    // answers like a wait that found nothing, so a read that asks for too much ends and does not
    // touch an empty deque.
    return read_after_escape([this](bool wait) -> std::optional<TerminalInput> {
      waits_.push_back(wait);
      if (script_.empty()) return std::nullopt;
      const auto next = script_.front();
      script_.pop_front();
      return next;
    });
  }
  std::deque<std::optional<TerminalInput>> script_;
  std::vector<bool> waits_;
};

TEST_F(ReadAfterEscape, NothingThereAtOnceIsTheEscKey) {
  give_nothing();
  give(U"[A");  // comes later: a key of its own
  const AfterEscape after = read();
  EXPECT_EQ(after.input, typed(keys::kEscape));
  EXPECT_EQ(after.left_over, std::nullopt);
  // One look without waiting: a lone Esc press must not cost the escape delay.
  EXPECT_EQ(waits_, std::vector<bool>{false});
  // Three items were scripted and only the nullopt was taken, so [ and A are still there for the
  // next read.
  EXPECT_EQ(script_.size(), 2u);
}

TEST_F(ReadAfterEscape, ASequenceIsReadToItsEndAndNoFurther) {
  give(U"[1;5Dx");
  const AfterEscape after = read();
  EXPECT_EQ(after.input, scan(115));
  EXPECT_EQ(after.left_over, std::nullopt);
  // The rest of a sequence may take up to the escape delay to come.
  EXPECT_EQ(waits_, (std::vector<bool>{false, true, true, true, true}));
  // Only x remains. The final D completes the sequence, so no sixth request is made that would
  // swallow what follows.
  EXPECT_EQ(script_.size(), 1u);
}

TEST_F(ReadAfterEscape, CutShortOrBrokenOffMeansNothingAndTheBreakIsLeftOver) {
  give(U"[1");
  give_nothing();
  EXPECT_EQ(read().input.kind, InputKind::ignored);

  // 0x01 had to be read to find out that the sequence broke, so it is handed back as left_over and
  // not lost.
  give(U"[1\x01");
  AfterEscape after = read();
  EXPECT_EQ(after.input.kind, InputKind::ignored);
  EXPECT_EQ(after.left_over, (TerminalInput{false, 0x01}));

  // ncurses decoded the next key itself: the ESC before it is dropped.
  give(U"[");
  give_code(kUpCode);
  after = read();
  EXPECT_EQ(after.input.kind, InputKind::ignored);
  EXPECT_EQ(after.left_over, (TerminalInput{true, kUpCode}));
  // A code can also come directly behind the ESC, with no [ between; it is handed back the same
  // way.
  give_code(kDeleteCode);
  EXPECT_EQ(read().left_over, (TerminalInput{true, kDeleteCode}));
  EXPECT_TRUE(script_.empty());
}

TEST_F(ReadAfterEscape, AnEndlessSequenceIsDroppedAtItsLongest) {
  give(U"[" + std::u32string(100, U'1'));
  EXPECT_EQ(read().input.kind, InputKind::ignored);
  // Exactly kLongestSequence of the 101 characters were taken; digits alone do not finish a
  // sequence, so without a limit the reader would go on until a wait found nothing.
  EXPECT_EQ(script_.size(), 101 - kLongestSequence);
}

}  // namespace
}  // namespace zachet::console
