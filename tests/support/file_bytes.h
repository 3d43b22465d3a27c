#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zachet::testing {

// A file's bytes, empty when it cannot be read. Copied block by block: a
// character at a time is seconds a megabyte in the sanitizer build.
inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

// The bytes of every file in `folder` (a fuzz corpus), in the folder's order.
inline std::vector<std::string> bytes_of_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    out.push_back(file_bytes(entry.path()));
  return out;
}

}  // namespace zachet::testing
