#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/file_layer.h"

namespace zachet::program {

inline constexpr const char* kMessageFileName = "TALVEN.ERR";
// Only this much of a line is kept: more could never be shown.
inline constexpr std::size_t kMessageLineLimit = 200;

// The report's text for error `number` from the message file: the first
// line that begins with that number, less its first four characters;
// "TALVEN.ERR missing " when the file cannot be opened (or is no regular
// file) and "No error messages" when no line holds the number.
std::string message_text(files::FileLayer& files, std::uint16_t number,
                         const char* path = kMessageFileName);

// The message file's own text for error `number`: nullopt when the file
// cannot be opened, is no regular file or has no line for the number.
std::optional<std::string> message_file_text(files::FileLayer& files, std::uint16_t number,
                                             const char* path = kMessageFileName);

// The same lookup over the file's bytes (for tests and fuzzing).
std::string find_message(std::string_view contents, std::uint16_t number);

}  // namespace zachet::program
