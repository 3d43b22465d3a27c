#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace zachet::ledger {

// A character of a line that has no code page 866 byte, or that the
// plain form stood in for.
struct ForeignCharacter {
  std::size_t line;  // of the file as it was, from 1
  char32_t code_point;
};

// A byte that is no character of the encoding (a broken UTF-8 sequence,
// a byte Windows-1251 leaves unassigned).
struct ForeignByte {
  std::size_t line;
  std::size_t column;  // bytes from 1
  unsigned char byte;
};

// A ledger another program wrote, turned into code page 866 lines ended
// in CR LF: a UTF-8 byte-order mark, blank lines and a Ctrl-Z at the
// end taken away, every other line kept in its order.
struct ForeignLedger {
  std::optional<text::Encoding> encoding;  // nullopt: not told, and the guess cannot tell
  bool guessed = true;                     // not given
  bool byte_order_mark = false;
  std::size_t blank_lines = 0;
  bool ctrl_z = false;
  std::size_t lines_not_crlf = 0;          // ended in LF alone, or by the file's end
  std::size_t lines = 0;                   // kept
  std::vector<ForeignCharacter> lacking;   // refused: no byte, and no plain form asked
  std::vector<ForeignCharacter> replaced;  // by their plain forms
  std::vector<ForeignByte> broken;
  std::string bytes;                 // the lines in code page 866
  std::vector<std::size_t> line_of;  // each kept line's number in the file as it was
  bool converted() const { return lacking.empty() && broken.empty() && encoding.has_value(); }
};

// `from`: the encoding told; otherwise guessed from the bytes after any
// byte-order mark. With `replace`, a character that has a plain form
// (text/plain_form.h) is written as that, a quote escaped as a name
// holds it.
ForeignLedger convert_foreign_ledger(std::string_view bytes, std::optional<text::Encoding> from,
                                     bool replace);

}  // namespace zachet::ledger
