#include "text/utf8.h"

namespace zachet::text {

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!decode_utf8(text, i)) return false;
  return true;
}

}  // namespace zachet::text
