#pragma once

#include <array>
#include <cstddef>

namespace zachet::text {

// Each CP866 byte with its letter case folded, Latin and Cyrillic, and Ё and
// ё as е, as a person compares names; every other byte as it is.
inline constexpr std::array<unsigned char, 256> kFoldedLetters = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (std::size_t c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c - 'A' + 'a');
  for (std::size_t i = 0; i < 16; ++i) t[0x80 + i] = static_cast<unsigned char>(0xA0 + i);  // А..П
  for (std::size_t i = 0; i < 16; ++i) t[0x90 + i] = static_cast<unsigned char>(0xE0 + i);  // Р..Я
  t[0xF0] = 0xA5;                                                                           // Ё
  t[0xF1] = 0xA5;                                                                           // ё
  t[0xF2] = 0xF3;                                                                           // Є
  t[0xF4] = 0xF5;                                                                           // Ї
  t[0xF6] = 0xF7;                                                                           // Ў
  return t;
}();

constexpr char folded_letter(char c) {
  return static_cast<char>(kFoldedLetters[static_cast<unsigned char>(c)]);
}

}  // namespace zachet::text
