#pragma once

#include <optional>
#include <string_view>

namespace zachet::text {

// The plain ASCII form of a typographic character that code page 866
// lacks but other programs write into names: quotes of every kind as ",
// apostrophes as ', dashes as -, the ellipsis as ...; nothing for any
// other character.
constexpr std::optional<std::string_view> plain_form(char32_t code_point) {
  switch (code_point) {
    case U'\u00AB':  // «
    case U'\u00BB':  // »
    case U'\u201C':  // “
    case U'\u201D':  // ”
    case U'\u201E':  // „
    case U'\u201F':
      return "\"";
    case U'\u2018':  // ‘
    case U'\u2019':  // ’
    case U'\u201A':
    case U'\u201B':
      return "'";
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':  // –
    case U'\u2014':  // —
    case U'\u2015':
    case U'\u2212':  // minus sign
      return "-";
    case U'\u2026':  // …
      return "...";
    default:
      return std::nullopt;
  }
}

}  // namespace zachet::text
