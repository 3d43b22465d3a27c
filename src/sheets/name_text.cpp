#include "sheets/name_text.h"

#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::sheets {

NameDecoding append_cp866_name(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x20 && lead < 0x7F) {  // most of a name, taken as it stands
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const unsigned cp = ((lead & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3FU);
      if (const auto byte = text::cp866_from_unicode(cp)) {
        out.push_back(static_cast<char>(*byte));
        i += 2;
        continue;
      }
    }
    const std::size_t at = i;
    const auto cp = text::decode_utf8(utf8, i);
    if (!cp) return {NameFault::not_utf8, 0, at, at + 1};
    const auto byte = text::cp866_from_unicode(*cp);
    if (!byte) return {NameFault::no_cp866_byte, *cp, at, i};
    if (*byte == '\r') return {NameFault::carriage_return, *cp, at, i};
    out.push_back(static_cast<char>(*byte));
  }
  return {};
}

}  // namespace zachet::sheets
