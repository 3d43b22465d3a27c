#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_layer.h"

namespace zachet::program {

// The English text built in for every error number the program can report;
// nullopt for any other number.
std::optional<std::string_view> built_in_error_text(std::uint16_t number);

// The text of error `number` for a line without a screen, in UTF-8: the
// message file's own line for it when it has one, else the built-in text.
// The message file's state (missing, no such line) is never the text.
std::string error_text(files::FileLayer& files, std::uint16_t number);

}  // namespace zachet::program
