#pragma once

#include <string>
#include <string_view>

namespace zachet::text {

// A file name for a message on a terminal: its UTF-8 characters as they
// are, but each byte of a control character (C0, DEL, C1) or of what is no
// UTF-8 as the glyph utf8_from_cp866 gives it, so that no byte of it acts
// on the terminal.
std::string shown_file_name(std::string_view name);

}  // namespace zachet::text
