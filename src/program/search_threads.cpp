#include "program/search_threads.h"

#include <cstdint>
#include <string_view>

#include "base/decimal.h"

namespace zachet::program {

std::optional<std::size_t> search_threads(unsigned cores, const char* setting) {
  if (setting == nullptr || *setting == '\0') return cores == 0 ? 1 : std::size_t{cores};
  const std::string_view text(setting);
  std::int64_t value = 0;
  const char* last = text.data() + text.size();
  if (text.front() == '-' || base::read_decimal(text.data(), last, value) != last || value < 1)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace zachet::program
