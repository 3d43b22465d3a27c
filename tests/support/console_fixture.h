#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "support/headless_terminal.h"
#include "text/cp866.h"

namespace zachet::testing {

// A console on the headless terminal, with helpers to read the screen back.
class ConsoleTest : public ::testing::Test {
 protected:
  // The screen row as UTF-8, trailing blanks removed.
  std::string row(int r) const { return trimmed(testing::row_text(console_.screen(), r)); }
  // Columns [from, to) of a row as UTF-8, trailing blanks removed.
  std::string cells(int r, int from, int to) const { return trimmed(slice(r, from, to)); }
  std::uint8_t attribute(int r, int c) const { return console_.screen().at(r, c).attribute; }
  std::uint8_t byte(int r, int c) const { return console_.screen().at(r, c).byte; }

  static std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  testing::HeadlessTerminal terminal_;
  console::Console console_{terminal_};

 private:
  std::string slice(int r, int from, int to) const {
    std::string bytes;
    for (int c = from; c < to; ++c) bytes.push_back(static_cast<char>(byte(r, c)));
    return text::utf8_from_cp866(bytes);
  }
};

// CP866 bytes from UTF-8 at run time, for test data.
inline std::string cp(std::string_view utf8) {
  return text::cp866_from_utf8(utf8).value();
}

}  // namespace zachet::testing
