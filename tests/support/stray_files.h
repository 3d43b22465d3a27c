#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zachet::testing {

// What a save may leave behind in `dir` if it goes wrong: its hidden
// temporary files. Lock files stay by design and are not counted.
inline std::vector<std::string> stray_files(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && !name.ends_with(".lock")) found.push_back(name);
  }
  return found;
}

}  // namespace zachet::testing
