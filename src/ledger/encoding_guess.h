#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/code_page.h"

namespace zachet::ledger {

// Which encoding the bytes past ASCII of a ledger or a sheet are in.
// UTF-8 when every such byte is part of a well-formed sequence (and the
// characters are ones a Russian text holds); otherwise each single-byte
// code page is scored by how Russian the text reads in it: the letters'
// frequencies, a capital after a small letter within a word, and signs,
// box drawing and unassigned bytes where letters are expected. Code page
// 866 is kept unless another scores clearly better; when Windows-1251 and
// KOI8-R score alike (a few capitals), the guess cannot tell.
class EncodingGuess {
 public:
  // Past this many bytes the guess is settled; the rest is only checked as UTF-8.
  static constexpr std::uint64_t kScoredBytes = 1 << 20;

  explicit EncodingGuess(std::uint64_t scored_bytes = kScoredBytes) : most_scored_(scored_bytes) {}

  // One line of a file, numbered from 1; a byte-order mark on line 1 is no letter.
  void add_line(std::string_view line, std::size_t line_number);
  // Text with no place of its own (a firm's name).
  void add_text(std::string_view text) { add_line(text, 0); }

  // Adds the guess `later` made apart over the lines after those added
  // here, its line numbers `line_offset` lines on, as if its lines had been
  // added here one by one. False, and nothing added, when that cannot be
  // told from its totals alone: the bound of the bytes scored falls within
  // its lines, which must then be added line by line.
  bool add_after(const EncodingGuess& later, std::size_t line_offset);

  // No byte added from now on is scored: the guess only checks UTF-8.
  bool settled() const { return scored_ >= most_scored_; }
  // Every byte past ASCII so far is part of a well-formed UTF-8 sequence.
  bool utf8_possible() const { return utf8_possible_; }
  // Scores no more bytes: for a guess whose scores will not be taken.
  void stop_scoring() { most_scored_ = 0; }

  // Nullopt: Windows-1251 or KOI8-R, which cannot be told apart.
  std::optional<text::Encoding> guess() const;
  // Where the first byte past ASCII stands (0: there is none), column from 1.
  std::size_t first_line() const { return first_line_; }
  std::size_t first_column() const { return first_column_; }

 private:
  static constexpr std::size_t kCodePages = 3;  // 866, 1251, KOI8-R

  void score(std::string_view line, std::size_t from);
  void check_utf8(std::string_view line, std::size_t from);

  std::array<std::int64_t, kCodePages> scores_{};
  std::uint64_t most_scored_;
  std::uint64_t scored_ = 0;  // bytes past ASCII scored, up to a bound
  // What scored_ was before the last line scored: each line is scored
  // while scored_ is below the bound when it comes.
  std::uint64_t scored_before_last_ = 0;
  std::uint64_t utf8_sequences_ = 0;
  std::uint64_t utf8_strange_ = 0;  // characters no Russian text would hold
  bool utf8_possible_ = true;
  std::size_t first_line_ = 0;
  std::size_t first_column_ = 0;
  bool seen_ = false;
};

// The whole text at once.
std::optional<text::Encoding> guess_encoding(std::string_view bytes);

}  // namespace zachet::ledger
