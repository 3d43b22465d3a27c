/*
 * Converts between decimal text and integers, leaving the digits to base and checking here that
 * only blanks surround the number.
 */
#include "console/integer_text.h"

#include "base/decimal.h"

namespace zachet::console {

template <std::signed_integral Integer>
std::optional<Integer> parse_integer_text(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  Integer value = 0;
  p = base::read_decimal(p, end, value);
  if (p == nullptr) return std::nullopt;
  while (p < end && *p == ' ') ++p;
  // "12 " is accepted, but "12 3" stops at the 3 and is refused.
  if (p != end) return std::nullopt;
  return value;
}

// The header declares these two extern, so their code must be instantiated here.
template std::optional<std::int16_t> parse_integer_text<std::int16_t>(std::string_view text);
template std::optional<std::int32_t> parse_integer_text<std::int32_t>(std::string_view text);

std::string integer_text(long value) {
  std::string text;
  base::append_decimal(text, value);
  return text;
}

}  // namespace zachet::console
