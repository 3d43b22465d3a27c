#include "console/integer_text.h"

#include "base/decimal.h"

namespace zachet::console {

std::optional<std::int16_t> parse_integer_text(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  std::int16_t value = 0;
  p = base::read_decimal(p, end, value);
  if (p == nullptr) return std::nullopt;
  while (p < end && *p == ' ') ++p;
  if (p != end) return std::nullopt;
  return value;
}

std::string integer_text(long value) {
  std::string text;
  base::append_decimal(text, value);
  return text;
}

}  // namespace zachet::console
