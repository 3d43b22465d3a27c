/*
 * Names the encodings in both directions and builds, for the single-byte ones, a table from byte
 * to code point. A name is folded before it is compared, so one spelling covers its variants. The
 * tables of Windows-1251 and KOI8-R are asked of iconv byte by byte, while that of code page 866
 * is the glyph table with its ASCII half replaced.
 */
#include "text/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "text/cp866.h"

namespace zachet::text {

namespace {

// "Windows-1251" becomes "windows1251", so the names it is compared with must be in small letters
// without - or _.
std::string folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return out;
}

// Each byte on its own through iconv(3) into UTF-32LE: a byte the code page
// leaves unassigned fails and stays 0.
std::array<char32_t, 256> iconv_table(const char* code) {
  std::array<char32_t, 256> table{};
  for (std::size_t b = 0; b < 0x80; ++b) table[b] = static_cast<char32_t>(b);
  const iconv_t cd = iconv_open("UTF-32LE", code);
  // iconv_open's failure is (iconv_t)-1. No such converter: ASCII only.
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;  // NOLINT(performance-no-int-to-ptr)
  for (std::size_t b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* in_at = &in;
    std::size_t in_left = 1;
    auto* out_at = reinterpret_cast<char*>(out);
    std::size_t out_left = sizeof out;
    // Null buffers put the converter back in its initial state, so a byte that failed leaves
    // nothing behind for the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        sizeof out - out_left != 4)
      continue;
    // The bytes 10 04 00 00 are taken from the last to the first and give 0x0410.
    char32_t cp = 0;
    for (std::size_t k = 4; k-- > 0;) cp = (cp << 8) | out[k];  // little-endian
    table[b] = cp;
  }
  iconv_close(cd);
  return table;
}

std::array<char32_t, 256> cp866_table() {
  std::array<char32_t, 256> table = kCp866Glyphs;
  // The glyph table shows control bytes as pictures: 0x0A would be U+25D9 and not a line feed.
  for (std::size_t b = 0; b < 0x80; ++b) table[b] = static_cast<char32_t>(b);
  return table;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::cp866:
      return "CP866";
    case Encoding::utf8:
      return "UTF-8";
    case Encoding::windows_1251:
      return "Windows-1251";
    case Encoding::koi8_r:
      return "KOI8-R";
  }
  return "";
}

std::optional<Encoding> encoding_from_name(std::string_view name) {
  const std::string n = folded(name);
  if (n == "cp866" || n == "ibm866" || n == "866") return Encoding::cp866;
  if (n == "utf8") return Encoding::utf8;
  if (n == "windows1251" || n == "cp1251" || n == "1251") return Encoding::windows_1251;
  if (n == "koi8r" || n == "koi8") return Encoding::koi8_r;
  return std::nullopt;
}

// All three tables are made on the first call, whichever encoding it asks for, and the reference
// stays good until the program's statics go.
const std::array<char32_t, 256>& code_points_of(Encoding encoding) {
  static const std::array<char32_t, 256> cp866 = cp866_table();
  static const std::array<char32_t, 256> windows_1251 = iconv_table("CP1251");
  static const std::array<char32_t, 256> koi8_r = iconv_table("KOI8-R");
  switch (encoding) {
    case Encoding::windows_1251:
      return windows_1251;
    case Encoding::koi8_r:
      return koi8_r;
    case Encoding::cp866:
    case Encoding::utf8:
      break;
  }
  return cp866;
}

}  // namespace zachet::text
