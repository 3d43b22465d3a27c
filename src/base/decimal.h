#pragma once

#include <charconv>
#include <concepts>
#include <limits>
#include <string>
#include <system_error>

// The decimal number every integer grammar of the program is built on: an
// optional "-" and one or more digits, leading zeros allowed ("-0" is 0),
// no "+" and no blanks. Each grammar says what may stand around it.
namespace zachet::base {

// Reads the number at `first` into `value`. Returns the end of the number,
// or nullptr when there is none or its value lies outside Integer; `value`
// is left alone then.
template <std::signed_integral Integer>
inline const char* read_decimal(const char* first, const char* last, Integer& value) {
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc{} ? end : nullptr;
}

// The same, reading kDigits digits at most: a digit after them is left in
// the text for the caller to refuse. For the loader's hot path: written
// out, as std::from_chars makes its parse of a line take about 15% more
// instructions.
template <std::signed_integral Integer, int kDigits>
inline const char* read_short_decimal(const char* first, const char* last, Integer& value) {
  static_assert(kDigits <= std::numeric_limits<int>::digits10, "the digits must fit an int");
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  int magnitude = 0;
  int digits = 0;
  for (; p < last && *p >= '0' && *p <= '9' && digits < kDigits; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    ++digits;
  }
  if (digits == 0) return nullptr;
  const int signed_value = negative ? -magnitude : magnitude;
  if (signed_value < std::numeric_limits<Integer>::min() ||
      signed_value > std::numeric_limits<Integer>::max())
    return nullptr;
  value = static_cast<Integer>(signed_value);
  return p;
}

// Appends the digits of `value`, with a "-" before them when negative.
template <std::integral Integer>
inline void append_decimal(std::string& out, Integer value) {
  char digits[std::numeric_limits<Integer>::digits10 + 2];  // one more digit, and the "-"
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace zachet::base
