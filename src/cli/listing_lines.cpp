#include "cli/listing_lines.h"

#include <algorithm>
#include <cstring>

#include "text/cp866.h"

namespace zachet::cli {

namespace {

// A name up to this long (with its tab) is copied as one fixed-size piece,
// which ends where the name ends: a call to memcpy per name costs more.
constexpr std::size_t kPiece = 16;
// Free bytes kept before the names: the number, a tab, the sum (at most
// "-32768") and a tab; and at least a piece.
constexpr std::size_t kHeadBytes = std::max<std::size_t>(20 + 1 + 6 + 1, kPiece);
constexpr std::size_t kFirstLineBytes = 4096;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the sum's digits to end at `end`, and returns where they begin.
char* write_sum_before(char* end, ledger::amount sum) {
  auto magnitude = static_cast<std::size_t>(sum < 0 ? -sum : sum);  // an int: -32768 fits
  for (; magnitude >= 100; magnitude /= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (magnitude % 100), 2);
  }
  if (magnitude >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  if (sum < 0) *--end = '-';
  return end;
}

}  // namespace

ListingLines::Names::Names(std::size_t firms) : utf8(kPiece, ' '), texts(firms) {}

ListingLines::Names ListingLines::Names::all_of(const ledger::FirmNames& names) {
  Names all(names.size());
  for (std::uint32_t f = 0; f < names.size(); ++f) {
    NameText& text = all.texts[f];
    text.begin = all.utf8.size();
    all.utf8 += '\t';
    all.utf8 += text::utf8_from_cp866(names.text(ledger::FirmId{f}));
    text.end = all.utf8.size();
  }
  return all;
}

ListingLines::ListingLines(const ledger::FirmNames& names)
    : names_(names), own_(names.size()), names_in_(&own_), line_(kFirstLineBytes) {
  line_.back() = '\n';
  number_.fill('0');
  number_.back() = '1';
}

ListingLines::ListingLines(const ledger::FirmNames& names, const Names& converted)
    : names_(names), own_(0), names_in_(&converted), line_(kFirstLineBytes) {
  line_.back() = '\n';
  number_.fill('0');
  number_.back() = '1';
}

std::string_view ListingLines::name_text(ledger::FirmId firm) {
  const NameText text = names_in_->texts[firm.index];
  if (text.end == 0) [[unlikely]]
    return convert(firm);
  return {names_in_->utf8.data() + text.begin, text.end - text.begin};
}

// Each name is converted once, when first met (a shared arena has them
// all). The arena starts with a piece of padding, so a short name can be
// read as a piece ending where it ends.
std::string_view ListingLines::convert(ledger::FirmId firm) {
  NameText& text = own_.texts[firm.index];
  text.begin = own_.utf8.size();
  own_.utf8 += '\t';
  own_.utf8 += text::utf8_from_cp866(names_.text(firm));
  text.end = own_.utf8.size();
  return {own_.utf8.data() + text.begin, text.end - text.begin};
}

// Keeps the last `tail` bytes at the end of a larger buffer when `bytes`
// more and a head do not fit before them.
void ListingLines::make_room(std::size_t tail, std::size_t bytes) {
  if (line_.size() - tail >= bytes + kHeadBytes) [[likely]]
    return;
  grow(tail, bytes);
}

void ListingLines::grow(std::size_t tail, std::size_t bytes) {
  std::vector<char> larger(std::max(line_.size() * 2, tail + bytes + kHeadBytes));
  std::memcpy(larger.data() + larger.size() - tail, line_.data() + line_.size() - tail, tail);
  line_.swap(larger);
}

void ListingLines::count_up() {
  std::size_t i = kDigits - 1;
  while (number_[i] == '9') number_[i--] = '0';
  ++number_[i];
  number_begin_ = std::min(number_begin_, i);
}

void ListingLines::number_from(std::size_t number) {
  number_.fill('0');
  number_begin_ = kDigits;
  do {
    number_[--number_begin_] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
}

std::string_view ListingLines::next(std::span<const ledger::FirmId> path, ledger::amount sum) {
  const std::size_t length = path.size();
  if (steps_.size() < length) steps_.resize(length);
  const std::size_t common = std::min(length, depth_);
  std::size_t shared = 0;
  while (shared < common && steps_[shared].firm == path[shared]) ++shared;
  depth_ = length;

  std::size_t tail = shared == 0 ? 1 : steps_[shared - 1].tail;  // 1: the line feed alone
  for (std::size_t i = shared; i < length; ++i) {
    const std::string_view text = name_text(path[i]);
    make_room(tail, text.size());
    char* const to = line_.data() + line_.size() - tail;
    // What lies before `to` is free.
    if (text.size() <= kPiece) {
      std::memcpy(to - kPiece, text.data() + text.size() - kPiece, kPiece);
    } else {
      std::memcpy(to - text.size(), text.data(), text.size());
    }
    tail += text.size();
    steps_[i] = {path[i], tail};
  }
  make_room(tail, 0);

  char* const end = line_.data() + line_.size();
  char* p = write_sum_before(end - tail, sum);
  *--p = '\t';
  std::memcpy(p - kDigits, number_.data(), kDigits);  // a fixed size; the line starts at its digits
  p -= kDigits - number_begin_;
  // Counted up now, long before the next line copies it: a copy just after
  // the byte's store would wait for it.
  count_up();
  return {p, static_cast<std::size_t>(end - p)};
}

}  // namespace zachet::cli
