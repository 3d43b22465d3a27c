#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zachet::testing {

// What a command without a screen gave back: its status and what it wrote
// to its output descriptor and its error stream.
struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// Runs `command(int out_fd, std::FILE* err)`, which must close `out_fd`, and
// collects what it wrote.
template <class Command>
CommandResult run_captured(Command&& command) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int out_fd = ::dup(fileno(out));
  const int status = command(out_fd, err);
  EXPECT_EQ(::fcntl(out_fd, F_GETFD), -1) << "the output is left open";
  auto text_of = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  };
  std::string out_text = text_of(out);
  return {status, std::move(out_text), text_of(err)};
}

}  // namespace zachet::testing
