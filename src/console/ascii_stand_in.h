#pragma once

namespace zachet::console {

// A plain ASCII stand-in for a glyph that the terminal's character set lacks.
char ascii_stand_in(unsigned char byte);

}  // namespace zachet::console
