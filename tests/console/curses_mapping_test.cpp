/*
 * Tests the mappings between a PC text screen and a terminal: attribute bytes to colour pairs,
 * CP866 bytes to glyphs the terminal can show, typed characters and function keys to Inputs, and
 * terminal size to the visible part of an 80x25 screen. The terminal's abilities come in as plain
 * arguments, or as a predicate in the case of glyphs, so no test opens a terminal.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "console/colour_style.h"
#include "console/glyph_table.h"
#include "console/key_decoder.h"
#include "console/terminal_layout.h"

namespace zachet::console {
namespace {

TEST(AnsiColour, SwapsRedAndBlue) {
  // Red is bit 2 in a text-mode colour and bit 0 in an ANSI one, blue the reverse; green (bit 1)
  // and bright (bit 3) stay, so 14 (1110) becomes 11 (1011).
  const std::pair<int, int> cases[] = {
      {0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
      {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15},
  };
  for (const auto& [text_mode, ansi] : cases) EXPECT_EQ(ansi_colour(text_mode), ansi) << text_mode;
}

TEST(ColourModeChoice, DependsOnColoursAndPairs) {
  struct Case {
    bool has_colours;
    int colours;
    int pairs;
    ColourMode mode;
  };
  // The number of pairs can lower the mode: 128 leaves no room for 128 combinations besides pair
  // 0, so 16 colours fall back to eight. A terminal with 256 colours still uses sixteen.
  const Case cases[] = {
      {false, 256, 65536, ColourMode::none}, {true, 256, 65536, ColourMode::sixteen},
      {true, 16, 129, ColourMode::sixteen},  {true, 16, 128, ColourMode::eight},
      {true, 8, 64, ColourMode::eight},      {true, 8, 63, ColourMode::none},
      {true, 2, 64, ColourMode::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colour_mode(c.has_colours, c.colours, c.pairs), c.mode)
        << c.has_colours << " " << c.colours << " " << c.pairs;
}

// Every attribute must land on a pair holding its own colours.
TEST(CellStyle, EveryAttributeGetsItsColours) {
  // foreground_mask keeps the foreground bits that a pair can express; in eight-colour mode bit 3
  // falls out and must come back as bold.
  struct Mode {
    ColourMode mode;
    int foreground_mask;
    std::size_t pair_count;
    int highest_pair;
  };
  const Mode modes[] = {{ColourMode::sixteen, 0x0F, 128, 128}, {ColourMode::eight, 0x07, 63, 63}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(static_cast<int>(m.mode));
    std::map<short, std::pair<short, short>> pairs;
    for (const PairColours& p : colour_pairs(m.mode)) {
      EXPECT_GT(p.pair, 0);
      EXPECT_LE(p.pair, m.highest_pair);
      EXPECT_TRUE(pairs.emplace(p.pair, std::pair{p.foreground, p.background}).second) << p.pair;
    }
    // In eight-colour mode there are 64 combinations, and pair 0 already is one of them, which
    // leaves 63 to define.
    EXPECT_EQ(pairs.size(), m.pair_count);
    // Pair 0 holds the default colours, light grey on black.
    pairs.emplace(0, std::pair<short, short>{7, 0});

    for (int attribute = 0; attribute < 256; ++attribute) {
      const CellStyle style = cell_style(static_cast<std::uint8_t>(attribute), m.mode);
      const auto found = pairs.find(style.pair);
      // ASSERT rather than EXPECT, since the next line dereferences found.
      ASSERT_NE(found, pairs.end()) << attribute;
      EXPECT_EQ(found->second.first, ansi_colour(attribute & m.foreground_mask)) << attribute;
      EXPECT_EQ(found->second.second, ansi_colour((attribute >> 4) & 7)) << attribute;
      const bool bold_expected = m.mode == ColourMode::eight && (attribute & 8) != 0;
      EXPECT_EQ(style.bold, bold_expected) << attribute;
      EXPECT_FALSE(style.reverse) << attribute;
    }
  }
}

TEST(CellStyle, WithoutColoursUsesBoldAndReverse) {
  // 0x2C has bit 3 set and background 2, so it is bold and reversed; in 0x87 only the ignored bit
  // 7 is set above the foreground.
  const std::pair<std::uint8_t, CellStyle> cases[] = {
      {0x07, {0, false, false}}, {0x0F, {0, true, false}},  {0x17, {0, false, true}},
      {0x2C, {0, true, true}},   {0x87, {0, false, false}}, {0x70, {0, false, true}},
  };
  for (const auto& [attribute, style] : cases)
    EXPECT_EQ(cell_style(attribute, ColourMode::none), style) << int(attribute);
}

TEST(CellStyle, BlinkBitIsIgnored) {
  for (const ColourMode mode : {ColourMode::none, ColourMode::eight, ColourMode::sixteen})
    for (int attribute = 0; attribute < 128; ++attribute)
      EXPECT_EQ(cell_style(static_cast<std::uint8_t>(attribute | 0x80), mode),
                cell_style(static_cast<std::uint8_t>(attribute), mode))
          << attribute;
}

TEST(GlyphTable, KeepsGlyphsTheTerminalShows) {
  const auto table = glyph_table([](char32_t) { return true; });
  EXPECT_EQ(table, kCp866Glyphs);
}

TEST(GlyphTable, StandsInWithAsciiForTheRest) {
  const auto table = glyph_table([](char32_t glyph) { return glyph < 0x80; });
  for (std::size_t byte = 0; byte < 256; ++byte) {
    EXPECT_GE(table[byte], U' ') << byte;
    EXPECT_LT(table[byte], 0x7FU) << byte;
  }
  const std::pair<std::size_t, char32_t> cases[] = {
      {'A', U'A'},  {0x00, U' '}, {0xC4, U'-'}, {0xB3, U'|'}, {0xDA, U'+'},
      {0x80, U'A'}, {0xA0, U'a'}, {0x01, U'*'}, {0x7F, U'*'}, {0xFF, U' '},
  };
  for (const auto& [byte, shown] : cases) EXPECT_EQ(table[byte], shown) << byte;
}

TEST(DecodeCharacter, ControlsAndText) {
  // Terminals differ in what Enter and Backspace send, so both codes for each give one key. Ctrl-C
  // and Ctrl-S (0x13) stay ordinary keys. A character without a byte, such as the euro sign, is
  // unmappable, but a NUL is ignored.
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
  for (const auto& [character, input] : cases)
    EXPECT_EQ(decode_character(character), input) << static_cast<unsigned>(character);
}

TEST(DecodeCharacter, EveryGlyphTypesItsByte) {
  for (int byte = 0x20; byte < 256; ++byte) {
    // The glyph of 0x7F is refused along with those of control bytes, as the loop below checks.
    if (byte == 0x7F) continue;
    EXPECT_EQ(decode_character(kCp866Glyphs[static_cast<std::size_t>(byte)]),
              key_input(plain_key(static_cast<std::uint8_t>(byte))))
        << byte;
  }
  // The glyphs of control bytes would type control keys (♪ is 0x0D, Enter).
  for (const int byte : {0x01, 0x0D, 0x1B, 0x1A, 0x7F})
    EXPECT_EQ(decode_character(kCp866Glyphs[static_cast<std::size_t>(byte)]),
              (Input{InputKind::unmappable, {}}))
        << byte;
}

TEST(DecodeFunctionKey, PcScanCodes) {
  // F1, F2 and F10 fit a run from 59 to 68, while F11 and F12 lie apart at 133 and 134. F13, the
  // mouse and back-tab are ignored, not passed on as some other key.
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
      {KEY_F(13), {InputKind::ignored, {}}},       {KEY_MOUSE, {InputKind::ignored, {}}},
      {KEY_BTAB, {InputKind::ignored, {}}},
  };
  for (const auto& [code, input] : cases) EXPECT_EQ(decode_function_key(code), input) << code;
}

TEST(Layout, ClipsToTheTerminalAndKeepsTheLastRowForTheNote) {
  struct Case {
    int lines;
    int columns;
    Layout layout;
  };
  // A terminal short in either direction gives up one row to the note: 24 lines leave 23. With 40
  // lines and 60 columns there is room for the note below all 25 rows. A single line goes to the
  // note entirely, and with no lines there is no note.
  const Case cases[] = {
      {25, 80, {25, 80, false}}, {30, 100, {25, 80, false}}, {24, 80, {23, 80, true}},
      {25, 79, {24, 79, true}},  {5, 20, {4, 20, true}},     {1, 10, {0, 10, true}},
      {0, 0, {0, 0, false}},     {40, 60, {25, 60, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout_for(c.lines, c.columns), c.layout) << c.lines << "x" << c.columns;
}

TEST(Layout, NoteIsClippedToTheWidth) {
  // The note is 32 characters long, so 32 columns are the least that show it whole.
  const std::pair<int, std::string_view> cases[] = {
      {100, "Terminal too small: 80x25 needed"},
      {32, "Terminal too small: 80x25 needed"},
      {10, "Terminal t"},
      {0, ""},
  };
  for (const auto& [columns, note] : cases) EXPECT_EQ(too_small_note(columns), note) << columns;
}

}  // namespace
}  // namespace zachet::console
