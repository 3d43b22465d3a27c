#include "pictures/picture_label.h"

#include "text/cp866.h"

namespace zachet::pictures {

std::string html_label_text(std::string_view cp866_name) {
  const std::string utf8 = text::utf8_from_cp866(cp866_name);
  std::string label;
  label.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        label += "&amp;";
        break;
      case '<':
        label += "&lt;";
        break;
      case '>':
        label += "&gt;";
        break;
      case '"':
        label += "&quot;";
        break;
      case '\'':
        label += "&#39;";
        break;
      case '\\':
        // Graphviz expands \N, \G, \E and \\ in each run of text of an
        // HTML-like label, its entities decoded first: a backslash in a run
        // of its own escapes nothing.
        label += "<FONT>&#92;</FONT>";
        break;
      default:
        label += c;
    }
  }
  return label;
}

}  // namespace zachet::pictures
