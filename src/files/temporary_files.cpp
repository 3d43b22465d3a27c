/*
 * Makes and recognises the names of temporary files and clears away those left behind. next() and
 * is_one() share one head, length and suffix, so a name made for a target is recognised later by
 * another object built for the same target.
 */
#include "files/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "files/descriptor.h"

namespace zachet::files {

namespace {

constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kMarker = "zachet-";
constexpr std::size_t kUniqueLength = 6;
constexpr std::string_view kSuffix = ".tmp";

// Steps the state by an odd constant, so it runs through all 2^64 values before repeating, then
// scrambles a copy.
std::uint64_t mixed(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool is_letter(char c) {
  return kLetters.find(c) != std::string_view::npos;
}

}  // namespace

// The process id in the upper half sets apart two processes that start on the same clock tick.
TemporaryNames::TemporaryNames(const std::string& target)
    : head_("." + target + "." + std::string(kMarker)),
      state_(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<std::uint64_t>(::getpid()) << 32)) {}

std::string TemporaryNames::next() {
  std::string name = head_;
  std::uint64_t bits = mixed(state_);
  // Six base-62 digits, lowest first: bits of 63 would give BBAAAA.
  for (std::size_t i = 0; i < kUniqueLength; ++i, bits /= kLetters.size())
    name.push_back(kLetters[bits % kLetters.size()]);
  name.append(kSuffix);
  return name;
}

bool TemporaryNames::is_one(std::string_view name) const {
  // With the length fixed, head, letters and suffix cannot overlap; for the target a.txt it is 14
  // + 6 + 4 = 24.
  if (name.size() != head_.size() + kUniqueLength + kSuffix.size() || !name.starts_with(head_))
    return false;
  for (const char c : name.substr(head_.size(), kUniqueLength))
    if (!is_letter(c)) return false;
  return name.ends_with(kSuffix);
}

void remove_leftover_temporaries(SystemCalls& calls, int folder, const TemporaryNames& names,
                                 std::string_view own) {
  std::vector<std::string> entries;
  if (calls.read_directory(folder, entries) != 0) return;
  const uid_t user = ::geteuid();
  for (const std::string& entry : entries) {
    if (entry == own || !names.is_one(entry)) continue;
    struct stat info {};
    if (calls.fstatat(folder, entry.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
    const Descriptor file(calls, calls.openat(folder, entry.c_str(),
                                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    // The name may come to mean another file between the check and the open, so device and inode
    // must match.
    struct stat opened {};
    if (!file.is_open() || calls.fstat(file.get(), opened) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino)
      continue;
    if (calls.flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save still writes it
    calls.unlinkat(folder, entry.c_str());
  }
}

}  // namespace zachet::files
