#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ledger/firm_names.h"
#include "pictures/debt_picture.h"

namespace zachet::pictures {

enum class PictureFormat { dot, svg, png, pdf };

// The format a file name's extension asks for (.dot, .svg, .png, .pdf,
// in any letter case), or nothing.
std::optional<PictureFormat> format_of_file_name(std::string_view name);

// The picture laid out by Graphviz's dot and rendered; for `dot`, the
// graph as built, before the layout, so that its bytes do not depend on
// the fonts. Firms are nodes "f<number>" in number order, each debt an
// edge of its own, in ledger order among one debtor's. Graphviz's own error text when it fails (a
// missing plugin, say). Graphviz keeps global state: call from one thread.
Result<std::string, std::string> draw_picture(const ledger::FirmNames& names,
                                              const Picture& picture, PictureFormat format);

}  // namespace zachet::pictures
