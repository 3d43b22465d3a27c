/*
 * Checks how a text-mode attribute byte becomes a terminal colour pair plus bold and reverse
 * flags. The colour mode is chosen first, from what the terminal offers; colour_pairs then lists
 * the pairs for that mode, and cell_style must name one of them, or pair 0, for each byte. Without
 * colours the pair stays 0 and the flags carry what is left of the attribute.
 */
#include "console/colour_style.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

namespace zachet::console {
namespace {

TEST(AnsiColour, SwapsRedAndBlue) {
  // The mapping exchanges bit 0 with bit 2 and leaves bits 1 and 3 alone, so 12 (1100) becomes 9
  // (1001).
  const std::pair<int, int> cases[] = {
      {0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
      {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15},
  };
  for (const auto& [text_mode, ansi] : cases) {
    SCOPED_TRACE(text_mode);
    EXPECT_EQ(ansi_colour(text_mode), ansi);
  }
}

TEST(ColourModeChoice, DependsOnColoursAndPairs) {
  struct Case {
    bool has_colours;
    int colours;
    int pairs;
    ColourMode mode;
  };
  // Sixteen foregrounds on eight backgrounds take 128 pairs beside pair 0, hence the step between
  // 129 and 128. Eight on eight take 64 with pair 0 included, so 63 is too few.
  const Case cases[] = {
      {false, 256, 65536, ColourMode::none}, {true, 256, 65536, ColourMode::sixteen},
      {true, 16, 129, ColourMode::sixteen},  {true, 16, 128, ColourMode::eight},
      {true, 8, 64, ColourMode::eight},      {true, 8, 63, ColourMode::none},
      {true, 2, 64, ColourMode::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.has_colours << " " << c.colours << " " << c.pairs);
    EXPECT_EQ(colour_mode(c.has_colours, c.colours, c.pairs), c.mode);
  }
}

// Every attribute must land on a pair holding its own colours.
TEST(CellStyle, EveryAttributeGetsItsColours) {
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
      SCOPED_TRACE(p.pair);
      EXPECT_GT(p.pair, 0);
      EXPECT_LE(p.pair, m.highest_pair);
      // emplace reports false for a number already present, so a pair listed twice fails here.
      EXPECT_TRUE(pairs.emplace(p.pair, std::pair{p.foreground, p.background}).second);
    }
    EXPECT_EQ(pairs.size(), m.pair_count);
    // Pair 0 holds the default colours, light grey on black.
    pairs.emplace(0, std::pair<short, short>{7, 0});

    for (int attribute = 0; attribute < 256; ++attribute) {
      SCOPED_TRACE(attribute);
      const CellStyle style = cell_style(static_cast<std::uint8_t>(attribute), m.mode);
      const auto found = pairs.find(style.pair);
      ASSERT_NE(found, pairs.end());
      EXPECT_EQ(found->second.first, ansi_colour(attribute & m.foreground_mask));
      EXPECT_EQ(found->second.second, ansi_colour((attribute >> 4) & 7));
      // With eight foregrounds the bright bit has no colour of its own and shows as bold: 0x2C is
      // foreground 4, ANSI 1, and bold.
      const bool bold_expected = m.mode == ColourMode::eight && (attribute & 8) != 0;
      EXPECT_EQ(style.bold, bold_expected);
      EXPECT_FALSE(style.reverse);
    }
  }
}

TEST(CellStyle, WithoutColoursUsesBoldAndReverse) {
  // Bit 3 gives bold and a non-black background gives reverse.
  const std::pair<std::uint8_t, CellStyle> cases[] = {
      {0x07, {0, false, false}}, {0x0F, {0, true, false}},  {0x17, {0, false, true}},
      {0x2C, {0, true, true}},   {0x87, {0, false, false}}, {0x70, {0, false, true}},
  };
  for (const auto& [attribute, style] : cases) {
    SCOPED_TRACE(int(attribute));
    EXPECT_EQ(cell_style(attribute, ColourMode::none), style);
  }
}

TEST(CellStyle, BlinkBitIsIgnored) {
  for (const ColourMode mode : {ColourMode::none, ColourMode::eight, ColourMode::sixteen})
    for (int attribute = 0; attribute < 128; ++attribute) {
      SCOPED_TRACE(attribute);
      EXPECT_EQ(cell_style(static_cast<std::uint8_t>(attribute | 0x80), mode),
                cell_style(static_cast<std::uint8_t>(attribute), mode));
    }
}

}  // namespace
}  // namespace zachet::console
