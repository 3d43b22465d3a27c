/*
 * Searches a binary's bytes for the AddressSanitizer start-up symbol to tell whether it is
 * sanitized, and keeps the first candidate without it.
 */
#include "e2e/unsanitized_program.h"

#include <filesystem>

#include "support/file_bytes.h"

namespace zachet::e2e {

namespace {

bool built_with_asan(const std::filesystem::path& binary) {
  return testing::file_bytes(binary).find("__asan_init") != std::string::npos;
}

std::optional<std::string> find_unsanitized_program() {
  if (!built_with_asan(ZACHET_PROGRAM)) return std::string(ZACHET_PROGRAM);
  // For example, build/asan/zachet leads to build/release/zachet.
  const std::filesystem::path release =
      std::filesystem::path(ZACHET_PROGRAM).parent_path().parent_path() / "release" / "zachet";
  if (std::filesystem::exists(release) && !built_with_asan(release)) return release.string();
  return std::nullopt;
}

}  // namespace

// An empty result is kept too, so a release build made later in the run goes unseen.
const std::optional<std::string>& unsanitized_program() {
  // Found once: each look reads both binaries whole.
  static const std::optional<std::string> found = find_unsanitized_program();
  return found;
}

}  // namespace zachet::e2e
