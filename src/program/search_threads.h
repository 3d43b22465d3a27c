#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace zachet::program {

// The most threads the search, `count` and `list` run on. One thread joins
// the search's parts and writes the listing, so cores past a few dozen add
// little, while each thread costs a stack (8 MiB of address space) and, in
// `list`, up to 5 MiB of lines made and not yet written: 64 keeps those
// within some 320 MiB resident and 512 MiB of stacks on any machine.
inline constexpr std::size_t kMostSearchThreads = 64;

// The CPUs this process may run on: those of its affinity mask
// (sched_getaffinity); 0 when it cannot be read.
std::size_t affinity_cpus();

// The CPUs the smallest cgroup CPU quota on the process's own path allows,
// quota over period rounded up: `root` stands for "/", so that
// root/proc/self/cgroup names the path and root/sys/fs/cgroup holds the
// quotas (v2 cpu.max, "max" meaning none; v1 cpu.cfs_quota_us over
// cpu.cfs_period_us, -1 meaning none). nullopt where no quota holds.
std::optional<std::size_t> cgroup_cpu_limit(const std::filesystem::path& root);

// What the process may use: the fewer of the affinity's CPUs and the
// quota's; 0 when neither is known.
std::size_t usable_cpus(std::size_t affinity, std::optional<std::size_t> quota);

// The threads the chain search may use: `setting` (ZACHET_THREADS) when
// given and not empty, otherwise `usable` (0, unknown, gives 1), both at
// most kMostSearchThreads. nullopt when the setting is not a whole number
// from 1 to kMostSearchThreads.
std::optional<std::size_t> search_threads(std::size_t usable, const char* setting);

// The threads of this process: its usable CPUs, or ZACHET_THREADS; nullopt,
// with the line said on standard error, when the setting is bad.
std::optional<std::size_t> configured_search_threads();

}  // namespace zachet::program
