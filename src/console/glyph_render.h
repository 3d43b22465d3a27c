#pragma once

// How cells become terminal glyphs and colours, and terminal input becomes
// keys: the parts of the curses terminal that need no terminal to test.

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
// Functions only: the curses macros (clear, erase, move, ...) clash with C++.
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#include <curses.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "console/key.h"
#include "console/screen.h"

namespace zachet::console {

// Text-mode colours count blue, green, red; ANSI counts red, green, blue.
constexpr int ansi_colour(int text_mode_colour) {
  const int c = text_mode_colour;
  return (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
}

enum class ColourMode {
  none,     // bold and reverse video only
  eight,    // 8 x 8 pairs, bright foreground as bold
  sixteen,  // 8 backgrounds x 16 foregrounds
};

constexpr ColourMode colour_mode(bool has_colours, int colours, int pairs) {
  if (!has_colours) return ColourMode::none;
  if (colours >= 16 && pairs > 128) return ColourMode::sixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::eight;
  return ColourMode::none;
}

// With 8 colours all 64 combinations must fit into pairs 0..63, and pair 0
// is fixed to the default colours, made light grey on black.
constexpr short eight_colour_pair(int ansi_background, int ansi_foreground) {
  const int index = ansi_background * 8 + ansi_foreground;
  constexpr int kDefault = 0 * 8 + 7;
  if (index == kDefault) return 0;
  return static_cast<short>(index < kDefault ? index + 1 : index);
}

constexpr short sixteen_colour_pair(int ansi_background, int ansi_foreground) {
  return static_cast<short>(1 + ansi_background * 16 + ansi_foreground);
}

struct CellStyle {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// Bit 7 (blink) is not shown.
constexpr CellStyle cell_style(std::uint8_t attribute, ColourMode mode) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = (foreground & 8) != 0;
  switch (mode) {
    case ColourMode::sixteen:
      return {sixteen_colour_pair(ansi_colour(background), ansi_colour(foreground)), false, false};
    case ColourMode::eight:
      return {eight_colour_pair(ansi_colour(background), ansi_colour(foreground & 7)), bright,
              false};
    case ColourMode::none:
      break;
  }
  return {0, bright, background != 0};
}

struct PairColours {
  short pair;
  short foreground;
  short background;
};

// The pairs to set up for a mode (pair 0 is never among them).
inline std::vector<PairColours> colour_pairs(ColourMode mode) {
  std::vector<PairColours> pairs;
  const int foregrounds = mode == ColourMode::sixteen ? 16 : mode == ColourMode::eight ? 8 : 0;
  for (short background = 0; background < 8 && foregrounds > 0; ++background) {
    for (short foreground = 0; foreground < foregrounds; ++foreground) {
      const short pair = mode == ColourMode::sixteen ? sixteen_colour_pair(background, foreground)
                                                     : eight_colour_pair(background, foreground);
      if (pair != 0) pairs.push_back({pair, foreground, background});
    }
  }
  return pairs;
}

// The code point shown for each byte: its glyph where `shows` says the
// terminal can show it, else a plain ASCII stand-in.
template <class Shows>
std::array<char32_t, 256> glyph_table(Shows shows) {
  std::array<char32_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = kCp866Glyphs[byte];
    table[byte] = shows(glyph)
                      ? glyph
                      : static_cast<char32_t>(ascii_stand_in(static_cast<unsigned char>(byte)));
  }
  return table;
}

// What one piece of terminal input means to the program.
enum class InputKind { key, resize, unmappable, ignored };

struct Input {
  InputKind kind = InputKind::ignored;
  Key key{};
  friend bool operator==(const Input&, const Input&) = default;
};

constexpr Input key_input(Key key) {
  return {InputKind::key, key};
}

// A character as wget_wch delivers it.
constexpr Input decode_character(char32_t character) {
  switch (character) {
    case U'\r':
    case U'\n':
      return key_input(plain_key(keys::kEnter));
    case 0x7F:
    case 0x08:
      return key_input(plain_key(keys::kBackspace));
    case 0x00:
      return {};  // byte 0 means an extended key; Ctrl-@ is none
    default:
      break;
  }
  if (character < 0x20) return key_input(plain_key(static_cast<std::uint8_t>(character)));
  const auto byte = cp866_from_unicode(character);
  // A typed glyph of a control byte (such as ♪ for 0x0D) would read as that
  // control key: it is refused like a character without a byte.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return {InputKind::unmappable, {}};
  return key_input(plain_key(*byte));
}

// A key code as wget_wch delivers it with KEY_CODE_YES.
constexpr Input decode_function_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return key_input(extended_key(static_cast<std::uint8_t>(keys::kScanF1 + code - KEY_F(1))));
  switch (code) {
    case KEY_F(11):
      return key_input(extended_key(keys::kScanF11));
    case KEY_F(12):
      return key_input(extended_key(keys::kScanF12));
    case KEY_ENTER:
      return key_input(plain_key(keys::kEnter));
    case KEY_BACKSPACE:
      return key_input(plain_key(keys::kBackspace));
    case KEY_LEFT:
      return key_input(extended_key(keys::kScanLeft));
    case KEY_RIGHT:
      return key_input(extended_key(keys::kScanRight));
    case KEY_UP:
      return key_input(extended_key(keys::kScanUp));
    case KEY_DOWN:
      return key_input(extended_key(keys::kScanDown));
    case KEY_HOME:
    case KEY_A1:  // keypad 7
      return key_input(extended_key(keys::kScanHome));
    case KEY_END:
    case KEY_C1:  // keypad 1
      return key_input(extended_key(keys::kScanEnd));
    case KEY_PPAGE:
    case KEY_A3:  // keypad 9
      return key_input(extended_key(keys::kScanPageUp));
    case KEY_NPAGE:
    case KEY_C3:  // keypad 3
      return key_input(extended_key(keys::kScanPageDown));
    case KEY_IC:
      return key_input(extended_key(keys::kScanInsert));
    case KEY_DC:
      return key_input(extended_key(keys::kScanDelete));
    case KEY_RESIZE:
      return {InputKind::resize, {}};
    default:
      return {};
  }
}

// What of the 25 x 80 screen a terminal of the given size shows.
struct Layout {
  int rows = 0;       // screen rows drawn
  int columns = 0;    // screen columns drawn
  bool note = false;  // the last terminal row says the terminal is too small
  friend bool operator==(const Layout&, const Layout&) = default;
};

constexpr Layout layout_for(int lines, int columns) {
  if (lines <= 0 || columns <= 0) return {};
  const bool small = lines < kRows || columns < kColumns;
  const int rows = small ? lines - 1 : kRows;
  return {rows < kRows ? rows : kRows, columns < kColumns ? columns : kColumns, small};
}

inline constexpr std::string_view kTooSmallNote = "Terminal too small: 80x25 needed";

constexpr std::string_view too_small_note(int columns) {
  if (columns <= 0) return {};
  return kTooSmallNote.substr(0, static_cast<std::size_t>(columns));
}

}  // namespace zachet::console
