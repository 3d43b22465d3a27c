#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zachet::testing {

// A file's bytes, empty when it cannot be read. Copied block by block: a
// character at a time is seconds a megabyte in the sanitizer build.
inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

}  // namespace zachet::testing
