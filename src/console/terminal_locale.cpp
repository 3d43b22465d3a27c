#include "console/terminal_locale.h"

#include <clocale>

namespace zachet::console {

void settle_character_type(bool all_taken) {
  if (!all_taken) std::setlocale(LC_CTYPE, "");
  const char* const type = std::setlocale(LC_CTYPE, nullptr);
  if (type != nullptr && !is_plain_c_locale(type)) return;
  // Where the system has no C.UTF-8 either, the C locale stays, with
  // ASCII stand-ins for the glyphs.
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace zachet::console
