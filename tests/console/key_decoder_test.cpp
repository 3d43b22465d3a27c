#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "console/cp866.h"
#include "console/key.h"

namespace zachet::console {
namespace {

TEST(DecodeCharacter, ControlsAndText) {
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
    if (byte == 0x7F) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(decode_character(kCp866Glyphs[byte]),
              key_input(plain_key(static_cast<std::uint8_t>(byte))));
  }
  // The glyphs of control bytes would type control keys (♪ is 0x0D, Enter).
  for (const int byte : {0x01, 0x0D, 0x1B, 0x1A, 0x7F}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(decode_character(kCp866Glyphs[byte]), (Input{InputKind::unmappable, {}}));
  }
}

TEST(DecodeFunctionKey, PcScanCodes) {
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
  for (const auto& [code, input] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(decode_function_key(code), input);
  }
}

}  // namespace
}  // namespace zachet::console
