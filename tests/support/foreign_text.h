#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace zachet::testing {

// Text in another encoding, by iconv(3) on its own (not the program's
// tables), as another program would have written it.
inline std::string encoded(std::string_view utf8, const char* encoding,
                           const char* from = "UTF-8") {
  const iconv_t cd = iconv_open(encoding, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no such converter");
  std::string in(utf8);  // iconv(3) takes no const input
  std::string out(4 * in.size() + 4, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible");
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace zachet::testing
