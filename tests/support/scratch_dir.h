/*
 * Gives a test a temporary directory of its own and makes it the current one for the whole
 * process, so relative paths land there while the object lives. Nested objects must end in reverse
 * order, as each returns to the directory it found.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_bytes.h"

namespace zachet::testing {

// A fresh directory that becomes the current one for the test's lifetime.
class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zachet-test-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's, so it needs a writable string.
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    // Leave before removing; the error code keeps a failed removal from throwing out of the
    // destructor.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  static void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string read_file(const std::filesystem::path& file) { return file_bytes(file); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace zachet::testing
