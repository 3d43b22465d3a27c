#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zachet::ledger {

enum class GuessedEncoding { cp866, utf8, windows_1251 };

// Guesses from byte statistics which encoding the letters past ASCII of a
// ledger are in: UTF-8 when every such byte is part of a well-formed
// sequence; otherwise Windows-1251 when its letter bytes outnumber those of
// code page 866 (in 866 upper case and а..п are 0x80..0xAF, where 1251 has
// no letters; in 1251 they are 0xC0..0xDF and р..я 0xF0..0xFF, which are
// box drawing and rare signs in 866).
class EncodingGuess {
 public:
  // One line of the file, numbered from 1.
  void add_line(std::string_view line, std::size_t line_number);
  GuessedEncoding guess() const;
  // Where the first byte past ASCII stands (0: there is none), column from 1.
  std::size_t first_line() const { return first_line_; }
  std::size_t first_column() const { return first_column_; }

 private:
  // Whether the bytes from `i` on are well-formed UTF-8 up to the line's end.
  static bool utf8_throughout(std::string_view line, std::size_t i);

  std::uint64_t cp866_letters_ = 0;         // 0x80..0xAF
  std::uint64_t windows_1251_letters_ = 0;  // 0xC0..0xDF, 0xF2..0xFF
  bool utf8_possible_ = true;
  std::size_t first_line_ = 0;
  std::size_t first_column_ = 0;
};

}  // namespace zachet::ledger
