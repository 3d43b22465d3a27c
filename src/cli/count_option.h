#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/decimal.h"

namespace zachet::cli {

// A count typed for option `name` (-n, --limit, --max-firms), a whole
// number from 1 up, into `count`; what is wrong with it, or nothing.
inline std::string take_count(std::string_view name, const std::string& typed, std::size_t& count) {
  std::int64_t value = 0;
  const char* const last = typed.data() + typed.size();
  if (base::read_decimal(typed.data(), last, value) != last || value < 1)
    return std::string(name) + " must be a whole number from 1 up";
  count = static_cast<std::size_t>(value);
  return {};
}

}  // namespace zachet::cli
