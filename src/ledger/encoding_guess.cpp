#include "ledger/encoding_guess.h"

#include <cmath>
#include <cstring>

#include "text/cp866.h"
#include "text/plain_form.h"
#include "text/utf8.h"

namespace zachet::ledger {

namespace {

using text::Encoding;

constexpr Encoding kCodePages[] = {Encoding::cp866, Encoding::windows_1251, Encoding::koi8_r};

// Scores are in tenths of a bit: ten times the base-2 logarithm of a
// letter's share of Russian text.
constexpr int kOtherCyrillic = -120;  // і, ў, ђ...: letters, but not Russian
constexpr int kSign = -90;            // «, —, №, a no-break space: in names, now and then
constexpr int kNoLetter = -200;       // box drawing, mathematics, nothing at all
constexpr int kCapitalAfterSmall = -100;
// How much better another code page must score than 866 to be taken, and
// how far apart two others must be to be told apart.
constexpr std::int64_t kClearly = 100;

// а..я and ё, per thousand letters of Russian text.
constexpr double kRussianLetters[33] = {80.1, 15.9, 45.4, 17.0, 29.8, 84.5,  9.4,  16.5, 73.5,
                                        12.1, 34.9, 44.0, 32.1, 67.0, 109.7, 28.1, 47.3, 54.7,
                                        62.6, 26.2, 2.6,  9.7,  4.8,  14.4,  7.3,  3.6,  0.4,
                                        19.0, 17.4, 3.2,  6.4,  20.1, 1.0};

enum class Kind : std::uint8_t { other, small, capital };

struct ByteScore {
  std::int16_t weight = 0;
  Kind kind = Kind::other;
};

int letter_weight(std::size_t index) {
  return static_cast<int>(std::lround(10.0 * std::log2(kRussianLetters[index] / 1000.0)));
}

ByteScore score_of(char32_t cp) {
  if (cp >= U'\u0430' && cp <= U'\u044F')
    return {static_cast<std::int16_t>(letter_weight(cp - U'\u0430')), Kind::small};
  if (cp >= U'\u0410' && cp <= U'\u042F')
    return {static_cast<std::int16_t>(letter_weight(cp - U'\u0410')), Kind::capital};
  if (cp == U'\u0451') return {static_cast<std::int16_t>(letter_weight(32)), Kind::small};
  if (cp == U'\u0401') return {static_cast<std::int16_t>(letter_weight(32)), Kind::capital};
  if (cp >= U'\u0450' && cp <= U'\u045F') return {kOtherCyrillic, Kind::small};
  if ((cp >= U'\u0400' && cp <= U'\u040F') || cp == U'\u0490')
    return {kOtherCyrillic, Kind::capital};
  if (cp == U'\u0491') return {kOtherCyrillic, Kind::small};
  if (cp == U'\u00A0' || cp == U'\u2116' || text::plain_form(cp)) return {kSign, Kind::other};
  return {kNoLetter, Kind::other};
}

struct Tables {
  ByteScore bytes[std::size(kCodePages)][256];
};

const Tables& tables() {
  static const Tables made = [] {
    Tables t{};
    for (std::size_t page = 0; page < std::size(kCodePages); ++page) {
      const auto& points = text::code_points_of(kCodePages[page]);
      for (std::size_t b = 0x80; b < 0x100; ++b) t.bytes[page][b] = score_of(points[b]);
    }
    return t;
  }();
  return made;
}

// A character a Russian text in UTF-8 may well hold: a glyph of code page
// 866 (what export writes), Cyrillic, Latin with accents, the signs of
// Latin-1 and general punctuation, €. Code page 866 text that happens to be
// well-formed UTF-8 decodes mostly to others (CJK, Tamil, Mongolian...).
bool ordinary(char32_t cp) {
  return text::cp866_from_unicode(cp).has_value() || (cp >= 0xA0 && cp <= 0x17F) ||
         (cp >= 0x400 && cp <= 0x4FF) || (cp >= 0x2000 && cp <= 0x206F) || cp == U'\u20AC';
}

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

}  // namespace

void EncodingGuess::add_line(std::string_view line, std::size_t line_number) {
  const std::size_t skipped = line_number == 1 && line.starts_with(text::kUtf8ByteOrderMark)
                                  ? text::kUtf8ByteOrderMark.size()
                                  : 0;
  const std::size_t first = skipped + first_high_byte(line.substr(skipped));
  if (first == line.size()) return;
  if (!seen_) {
    seen_ = true;
    first_line_ = line_number;
    first_column_ = first + 1;
  }
  if (scored_ < most_scored_) {
    scored_before_last_ = scored_;
    score(line, first);
  }
  if (utf8_possible_) check_utf8(line, first);
}

void EncodingGuess::score(std::string_view line, std::size_t from) {
  const Tables& t = tables();
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t page = 0; page < kCodePages; ++page) {
    const ByteScore* table = t.bytes[page];
    std::int64_t sum = 0;
    Kind before = Kind::other;
    for (std::size_t i = from; i < line.size(); ++i) {
      const unsigned char b = bytes[i];
      if (b < 0x80) {
        before = Kind::other;
        continue;
      }
      const ByteScore s = table[b];
      sum += s.weight;
      if (s.kind == Kind::capital && before == Kind::small) sum += kCapitalAfterSmall;
      before = s.kind;
    }
    scores_[page] += sum;
  }
  for (std::size_t i = from; i < line.size(); ++i) scored_ += bytes[i] >= 0x80;
}

void EncodingGuess::check_utf8(std::string_view line, std::size_t from) {
  std::size_t i = from;
  while (i < line.size()) {
    const std::optional<char32_t> cp = text::decode_utf8(line, i);
    if (!cp) {
      utf8_possible_ = false;
      return;
    }
    if (*cp < 0x80) continue;
    ++utf8_sequences_;
    if (!ordinary(*cp)) ++utf8_strange_;
  }
}

bool EncodingGuess::add_after(const EncodingGuess& later, std::size_t line_offset) {
  if (!later.seen_) return true;
  // Its lines were scored from 0: here they are scored alike as long as the
  // last of them comes below the bound; none is when the bound is passed.
  const bool scored_alike =
      later.scored_ == 0 || scored_ + later.scored_before_last_ < most_scored_;
  if (!scored_alike && scored_ < most_scored_) return false;
  if (!seen_) {
    seen_ = true;
    first_line_ = later.first_line_ + line_offset;
    first_column_ = later.first_column_;
  }
  if (scored_alike && later.scored_ > 0) {
    for (std::size_t page = 0; page < kCodePages; ++page) scores_[page] += later.scores_[page];
    scored_before_last_ = scored_ + later.scored_before_last_;
    scored_ += later.scored_;
  }
  // Once a sequence is ill-formed, the counts no longer matter.
  utf8_possible_ = utf8_possible_ && later.utf8_possible_;
  utf8_sequences_ += later.utf8_sequences_;
  utf8_strange_ += later.utf8_strange_;
  return true;
}

std::optional<Encoding> EncodingGuess::guess() const {
  if (!seen_) return Encoding::cp866;
  if (utf8_possible_ && 2 * utf8_strange_ <= utf8_sequences_) return Encoding::utf8;
  const std::int64_t cp866 = scores_[0];
  const std::int64_t windows_1251 = scores_[1];
  const std::int64_t koi8_r = scores_[2];
  if (std::max(windows_1251, koi8_r) <= cp866 + kClearly) return Encoding::cp866;
  if (windows_1251 > koi8_r + kClearly) return Encoding::windows_1251;
  if (koi8_r > windows_1251 + kClearly) return Encoding::koi8_r;
  return std::nullopt;
}

std::optional<Encoding> guess_encoding(std::string_view bytes) {
  const auto guessed = [bytes](std::uint64_t scored_bytes) {
    EncodingGuess guess(scored_bytes);
    std::string_view rest = bytes;
    std::size_t line = 1;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      guess.add_line(rest.substr(0, end), line++);
      // Unscored, a guess learns nothing more once the text is no UTF-8.
      if (end == std::string_view::npos || (scored_bytes == 0 && !guess.utf8_possible())) break;
      rest.remove_prefix(end + 1);
    }
    return guess.guess();
  };
  // Text that reads as UTF-8 is taken as such whatever it scores, so the
  // code pages are scored only when it does not.
  const std::optional<Encoding> unscored = guessed(0);
  return unscored == Encoding::utf8 ? unscored : guessed(EncodingGuess::kScoredBytes);
}

}  // namespace zachet::ledger
