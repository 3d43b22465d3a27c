/*
 * Walks a name character by character, copying the harmless ones and sending the bytes of the
 * others through the code page 866 glyphs.
 */
#include "text/shown_file_name.h"

#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::text {

std::string shown_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t next = i;
    const auto cp = decode_utf8(name, next);
    const bool control = cp && (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0));
    if (cp && !control) {
      out.append(name.substr(i, next - i));
    } else {
      // A failed decode leaves `next` unmoved, so one byte is stepped over by hand.
      if (!cp) next = i + 1;
      out += utf8_from_cp866(name.substr(i, next - i));
    }
    i = next;
  }
  return out;
}

}  // namespace zachet::text
