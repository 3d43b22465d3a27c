#include "program/message_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "base/decimal.h"

namespace zachet::program {

namespace {

constexpr const char* kMissing = "TALVEN.ERR missing ";
constexpr const char* kNoMessage = "No error messages";

std::string shown_text(std::string_view line) {
  return line.size() <= 4 ? std::string() : std::string(line.substr(4));
}

// Collects lines of at most kMessageLineLimit bytes, the rest of a longer
// line dropped, and stops at the first line that holds the number.
class MessageScanner {
 public:
  explicit MessageScanner(std::uint16_t number) : number_(number) {}

  // False once the message is found.
  bool feed(std::string_view bytes) {
    return std::ranges::all_of(bytes, [this](char c) { return take(c); });
  }

  // False once the message is found.
  bool take(char c) {
    if (c == '\n') return !finish_line();
    if (line_.size() < kMessageLineLimit + 1) line_.push_back(c);  // +1 for a CR
    return true;
  }

  bool finish_line() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > kMessageLineLimit) line_.resize(kMessageLineLimit);
    const bool found = leading_error_number(line_) == number_;
    if (found) message_ = shown_text(line_);
    found_ = found_ || found;
    line_.clear();
    return found;
  }

  std::optional<std::string> found() {
    if (!found_ && !line_.empty()) finish_line();  // a last line without line end
    if (!found_) return std::nullopt;
    return message_;
  }

 private:
  std::uint16_t number_;
  std::string line_;
  std::string message_;
  bool found_ = false;
};

// What the file says of the number: missing (no text), or the scan's result.
struct Lookup {
  bool file_missing = false;
  std::optional<std::string> text;
};

Lookup look_up(files::FileLayer& files, std::uint16_t number, const char* path) {
  const files::IoResult<files::OpenFile> file = files.open_read(path);
  if (!file) return {true, std::nullopt};
  struct stat info {};
  if (files.calls().fstat(file->descriptor.get(), info) != 0 || !S_ISREG(info.st_mode))
    return {true, std::nullopt};
  MessageScanner scanner(number);
  char block[4096];
  for (std::size_t left = kMessageFileLimit; left > 0;) {
    const files::IoResult<std::size_t> got = files.read(*file, block, std::min(sizeof block, left));
    if (!got || *got == 0) break;
    left -= *got;
    if (!scanner.feed(std::string_view(block, *got))) break;
  }
  return {false, scanner.found()};
}

}  // namespace

std::optional<std::uint16_t> leading_error_number(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end && *p == ' ') ++p;
  std::int32_t value = 0;  // wider than an error number, so that 65536 and beyond are not wrapped
  if (base::read_decimal(p, end, value) == nullptr || value < 0 ||
      value > std::numeric_limits<std::uint16_t>::max())
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string find_message(std::string_view contents, std::uint16_t number) {
  MessageScanner scanner(number);
  scanner.feed(contents);
  return scanner.found().value_or(kNoMessage);
}

std::string message_text(files::FileLayer& files, std::uint16_t number, const char* path) {
  Lookup found = look_up(files, number, path);
  if (found.file_missing) return kMissing;
  return std::move(found.text).value_or(kNoMessage);
}

std::optional<std::string> message_file_text(files::FileLayer& files, std::uint16_t number,
                                             const char* path) {
  return look_up(files, number, path).text;
}

}  // namespace zachet::program
