#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zachet::program {

// What bounds the memory of the process, in bytes; nullopt where nothing does.
struct MemoryLimits {
  std::optional<std::uint64_t> physical;
  std::optional<std::uint64_t> address_space;  // RLIMIT_AS
  std::optional<std::uint64_t> cgroup;         // cgroup v2 memory.max
};

// The limits as the system reports them now.
MemoryLimits current_memory_limits();

// The lowest memory.max under `cgroup_root` on the way from the cgroup that
// `proc_cgroup` (the text of /proc/self/cgroup) names in its "0::" line up to
// the root; nullopt when there is none.
std::optional<std::uint64_t> cgroup_memory_max(std::string_view proc_cgroup,
                                               const std::filesystem::path& cgroup_root);

// The bytes the dialogue's chain table may take: `setting` (ZACHET_MEMORY, in
// MiB) when given and not empty, otherwise half the lowest limit. nullopt
// when the setting is not a whole number of MiB from 1 up.
std::optional<std::size_t> chain_memory_bound(const MemoryLimits& limits, const char* setting);

}  // namespace zachet::program
