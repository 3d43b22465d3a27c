#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_layer.h"

namespace zachet::program {

inline constexpr const char* kMessageFileName = "TALVEN.ERR";
// Only this much of a line is kept: more could never be shown.
inline constexpr std::size_t kMessageLineLimit = 200;
// Only this much of the file is read: a real one holds a few kilobytes, and
// a huge one must not hold up the report.
inline constexpr std::size_t kMessageFileLimit = 1 << 20;

// The report's text for error `number` from the message file: the first
// line that begins with that number, less its first four characters, among
// the file's first kMessageFileLimit bytes; "TALVEN.ERR missing " when the
// file cannot be opened (or is no regular file) and "No error messages" when
// no line holds the number.
std::string message_text(files::FileLayer& files, std::uint16_t number,
                         const char* path = kMessageFileName);

// The message file's own text for error `number`: nullopt when the file
// cannot be opened, is no regular file or has no line for the number.
std::optional<std::string> message_file_text(files::FileLayer& files, std::uint16_t number,
                                             const char* path = kMessageFileName);

// The same lookup over the file's bytes (for tests and fuzzing).
std::string find_message(std::string_view contents, std::uint16_t number);

// The error number a line begins with: blanks, an optional "-" and digits
// whose value is an error number ("-0" is 0); anything may follow.
std::optional<std::uint16_t> leading_error_number(std::string_view line);

}  // namespace zachet::program
