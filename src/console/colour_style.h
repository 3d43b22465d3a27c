#pragma once

// How a text-mode attribute becomes a curses colour pair and video style.

#include <cstdint>
#include <vector>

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

}  // namespace zachet::console
