#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::sheets {

// Why a field of a sheet is no firm name.
enum class NameFault {
  none,
  not_utf8,
  no_cp866_byte,    // `code_point` has no byte; a control character in a sheet is text, not a glyph
  carriage_return,  // the glyph of the carriage return, which a name in db.txt cannot keep
};

struct NameDecoding {
  NameFault fault = NameFault::none;
  char32_t code_point = 0;
  std::size_t at = 0;    // where the fault's character begins
  std::size_t next = 0;  // and where the one after it does
};

// Appends the CP866 bytes of a name that a sheet holds as UTF-8 glyphs, so
// that control bytes, written as their glyphs, come back as the same bytes.
// Stops at the first fault; `out` then holds part of the name.
NameDecoding append_cp866_name(std::string& out, std::string_view utf8);

}  // namespace zachet::sheets
