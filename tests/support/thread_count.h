#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace zachet::testing {

// The threads this process has now: after a run, none of its workers may be
// left.
inline std::size_t thread_count() {
  const std::filesystem::path tasks = "/proc/self/task";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks),
                                                std::filesystem::directory_iterator()));
}

}  // namespace zachet::testing
