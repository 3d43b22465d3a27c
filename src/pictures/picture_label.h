#pragma once

#include <string>
#include <string_view>

namespace zachet::pictures {

// A firm's name (CP866 bytes) as the text of a Graphviz HTML-like label:
// UTF-8, control bytes as their glyphs, and &, <, >, " and ' as XML
// entities, and each backslash in a run of text of its own.
// Graphviz expands \N, \G, \L... and drops other backslashes in ordinary
// labels, and expands \N, \G and \E in HTML-like ones too; SVG's XML
// forbids the control bytes themselves.
std::string html_label_text(std::string_view cp866_name);

}  // namespace zachet::pictures
