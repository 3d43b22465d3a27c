#include "sheets/name_text.h"

#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::sheets {

NameDecoding append_cp866_name(std::string& out, std::string_view utf8) {
  // A CP866 byte for each UTF-8 sequence of one or more bytes: the name fits
  // in room for its UTF-8, written without a size check per byte.
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  char* const begin = out.data() + start;
  char* to = begin;
  const auto done = [&](NameDecoding decoding) {
    out.resize(start + static_cast<std::size_t>(to - begin));
    return decoding;
  };
  const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = bytes[i];
    if (lead >= 0x20 && lead < 0x7F) {  // most of a name, taken as it stands
      *to++ = static_cast<char>(lead);
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < size && (bytes[i + 1] & 0xC0U) == 0x80) {
      const unsigned cp = ((lead & 0x1FU) << 6) | (bytes[i + 1] & 0x3FU);
      if (const auto byte = text::cp866_from_unicode(cp)) {
        *to++ = static_cast<char>(*byte);
        i += 2;
        continue;
      }
    }
    const std::size_t at = i;
    const auto cp = text::decode_utf8(utf8, i);
    if (!cp) return done({NameFault::not_utf8, 0, at, at + 1});
    const auto byte = text::cp866_from_unicode(*cp);
    if (!byte) return done({NameFault::no_cp866_byte, *cp, at, i});
    if (*byte == '\r') return done({NameFault::carriage_return, *cp, at, i});
    *to++ = static_cast<char>(*byte);
  }
  return done({});
}

}  // namespace zachet::sheets
