#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::console {

// Blanks, an optional "-", one or more digits, blanks; -32768..32767.
// Nothing else: no "+", no tab, no trailing letters.
std::optional<std::int16_t> parse_integer_text(std::string_view text);

// Decimal digits with a leading "-" when negative.
std::string integer_text(long value);

}  // namespace zachet::console
