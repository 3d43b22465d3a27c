// The message-file lookup on any bytes, for a few error numbers.
#include <cstdint>
#include <cstdlib>

#include "program/message_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static constexpr std::uint16_t kNumbers[] = {1027, 2001, 1003, 0};
  for (const std::uint16_t number : kNumbers) {
    const std::string text = zachet::program::find_message(input, number);
    if (text.size() > zachet::program::kMessageLineLimit) std::abort();
  }
  return 0;
}
