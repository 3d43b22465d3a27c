#include "ledger/encoding_guess.h"

#include <cstring>

namespace zachet::ledger {

namespace {

// The index of the first byte past ASCII, or the line's size: eight bytes
// at a time, as most ledgers are mostly ASCII.
std::size_t first_high_byte(std::string_view line) {
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < line.size() && static_cast<unsigned char>(line[i]) < 0x80) ++i;
  return i;
}

unsigned byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

}  // namespace

bool EncodingGuess::utf8_throughout(std::string_view line, std::size_t i) {
  while (i < line.size()) {
    const unsigned lead = byte_at(line, i);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4;
    else if (lead >= 0x80)
      return false;
    if (line.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((byte_at(line, i + k) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

void EncodingGuess::add_line(std::string_view line, std::size_t line_number) {
  // A byte-order mark is no letter (the check reports it on its own).
  const std::size_t skipped = line_number == 1 && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const std::size_t first = skipped + first_high_byte(line.substr(skipped));
  if (first == line.size()) return;
  if (first_line_ == 0) {
    first_line_ = line_number;
    first_column_ = first + 1;
  }
  // Counted without branches, for every line of a Cyrillic ledger comes here.
  std::uint64_t cp866 = 0;
  std::uint64_t windows_1251 = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t i = first; i < line.size(); ++i) {
    const unsigned char b = bytes[i];
    cp866 += b >= 0x80 && b <= 0xAF;
    windows_1251 += (b >= 0xC0 && b <= 0xDF) || b >= 0xF2;
  }
  cp866_letters_ += cp866;
  windows_1251_letters_ += windows_1251;
  if (utf8_possible_) utf8_possible_ = utf8_throughout(line, first);
}

GuessedEncoding EncodingGuess::guess() const {
  if (first_line_ == 0) return GuessedEncoding::cp866;
  if (utf8_possible_) return GuessedEncoding::utf8;
  return windows_1251_letters_ > cp866_letters_ ? GuessedEncoding::windows_1251
                                                : GuessedEncoding::cp866;
}

}  // namespace zachet::ledger
