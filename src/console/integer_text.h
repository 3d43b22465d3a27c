#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::console {

// Blanks, an optional "-", one or more digits, blanks; within Integer's
// range (16 bits for an amount, 32 for a number that may pass 32767).
// Nothing else: no "+", no tab, no trailing letters.
template <std::signed_integral Integer = std::int16_t>
std::optional<Integer> parse_integer_text(std::string_view text);

extern template std::optional<std::int16_t> parse_integer_text<std::int16_t>(std::string_view text);
extern template std::optional<std::int32_t> parse_integer_text<std::int32_t>(std::string_view text);

// Decimal digits with a leading "-" when negative.
std::string integer_text(long value);

}  // namespace zachet::console
