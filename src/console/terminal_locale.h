#pragma once

#include <string_view>

namespace zachet::console {

// Whether a locale's name is the plain C one, which knows no Cyrillic.
constexpr bool is_plain_c_locale(std::string_view name) {
  return name == "C" || name == "POSIX";
}

// After setlocale(LC_ALL, "") (`all_taken`: whether it succeeded): where it
// failed, the character type alone as the environment names it; where that
// is still C or POSIX (LANG=C, nothing set, or a locale the system has not
// generated, common on servers), the character type of C.UTF-8 where the
// system has it, so that Cyrillic shows and can be typed rather than being
// spelt in Latin letters. A generated locale of another character set
// (KOI8-R) stays, and the glyphs are converted to it. Before the terminal
// is set up, which reads the character type.
void settle_character_type(bool all_taken);

// NO_COLOR set and not empty (no-color.org): the screen without colours.
constexpr bool no_colour_asked(const char* no_color) {
  return no_color != nullptr && *no_color != '\0';
}

}  // namespace zachet::console
