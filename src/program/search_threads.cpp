#include "program/search_threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "base/decimal.h"

namespace zachet::program {

namespace {

// The most CPUs a mask is asked for: the kernel refuses a mask smaller than
// its own, so the mask grows until it fits.
constexpr int kLargestMask = 1 << 16;

std::optional<std::int64_t> signed_number(std::string_view text) {
  std::int64_t value = 0;
  const char* last = text.data() + text.size();
  if (text.empty() || base::read_decimal(text.data(), last, value) != last) return std::nullopt;
  return value;
}

// A file's first line, without its line end.
std::optional<std::string> first_line(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<std::size_t> smaller_known(std::optional<std::size_t> a,
                                         std::optional<std::size_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// CPUs from a quota and its period, rounded up; nullopt for a quota that is
// none (negative) or makes no sense.
std::optional<std::size_t> cpus_of(std::optional<std::int64_t> quota,
                                   std::optional<std::int64_t> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<std::size_t>((*quota - 1) / *period + 1);
}

// cgroup v2: "max PERIOD" or "QUOTA PERIOD".
std::optional<std::size_t> v2_limit_in(const std::filesystem::path& folder) {
  const auto line = first_line(folder / "cpu.max");
  if (!line) return std::nullopt;
  const std::string_view text(*line);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return cpus_of(signed_number(text.substr(0, blank)), signed_number(text.substr(blank + 1)));
}

// cgroup v1: the quota in one file, the period in another.
std::optional<std::size_t> v1_limit_in(const std::filesystem::path& folder) {
  const auto quota = first_line(folder / "cpu.cfs_quota_us");
  const auto period = first_line(folder / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return cpus_of(signed_number(*quota), signed_number(*period));
}

using LimitIn = std::optional<std::size_t> (*)(const std::filesystem::path&);

// The lowest limit from `hierarchy` down the cgroup `path` within it: a
// quota anywhere above the process's cgroup bounds it too. A level that is
// not there (a path from outside a container's view) bounds nothing.
std::optional<std::size_t> lowest_on_path(const std::filesystem::path& hierarchy,
                                          std::string_view path, LimitIn limit_in) {
  std::filesystem::path folder = hierarchy;
  std::optional<std::size_t> lowest = limit_in(folder);
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    if (part == "..") break;  // outside this cgroup namespace: not visible
    if (part.empty() || part == "." || part == "/") continue;
    folder /= part;
    lowest = smaller_known(lowest, limit_in(folder));
  }
  return lowest;
}

// Whether a v1 line's comma-separated controllers name "cpu".
bool has_cpu_controller(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = std::min(controllers.find(','), controllers.size());
    if (controllers.substr(0, comma) == "cpu") return true;
    controllers.remove_prefix(std::min(comma + 1, controllers.size()));
  }
  return false;
}

// The v1 "cpu" hierarchy's folder: named by its controllers ("cpu,cpuacct"),
// or by the "cpu" link systems make beside it.
std::filesystem::path v1_hierarchy(const std::filesystem::path& cgroups,
                                   std::string_view controllers) {
  std::error_code error;
  std::filesystem::path named = cgroups / std::string(controllers);
  if (std::filesystem::is_directory(named, error)) return named;
  return cgroups / "cpu";
}

}  // namespace

std::size_t affinity_cpus() {
  for (int size = CPU_SETSIZE; size <= kLargestMask; size *= 2) {
    cpu_set_t* mask = CPU_ALLOC(size);
    if (mask == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const bool read = sched_getaffinity(0, bytes, mask) == 0;
    const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
    CPU_FREE(mask);
    if (read) return static_cast<std::size_t>(count);
    if (errno != EINVAL) break;
  }
  return std::thread::hardware_concurrency();
}

std::optional<std::size_t> cgroup_cpu_limit(const std::filesystem::path& root) {
  std::ifstream in(root / "proc" / "self" / "cgroup", std::ios::binary);
  const std::filesystem::path cgroups = root / "sys" / "fs" / "cgroup";
  std::optional<std::size_t> lowest;
  // Each line: "ID:CONTROLLERS:PATH"; v2's is "0::PATH".
  for (std::string line; std::getline(in, line);) {
    const std::string_view text(line);
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = text.substr(0, first);
    const std::string_view controllers = text.substr(first + 1, second - first - 1);
    const std::string_view path = text.substr(second + 1);
    if (id == "0" && controllers.empty())
      lowest = smaller_known(lowest, lowest_on_path(cgroups, path, v2_limit_in));
    else if (has_cpu_controller(controllers))
      lowest = smaller_known(lowest,
                             lowest_on_path(v1_hierarchy(cgroups, controllers), path, v1_limit_in));
  }
  return lowest;
}

std::size_t usable_cpus(std::size_t affinity, std::optional<std::size_t> quota) {
  if (!quota) return affinity;
  return affinity == 0 ? *quota : std::min(affinity, *quota);
}

std::optional<std::size_t> search_threads(std::size_t usable, const char* setting) {
  if (setting == nullptr || *setting == '\0')
    return std::clamp<std::size_t>(usable, 1, kMostSearchThreads);
  const std::string_view text(setting);
  std::int64_t value = 0;
  const char* last = text.data() + text.size();
  if (text.front() == '-' || base::read_decimal(text.data(), last, value) != last || value < 1 ||
      static_cast<std::uint64_t>(value) > kMostSearchThreads)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

std::optional<std::size_t> configured_search_threads() {
  const auto threads = search_threads(usable_cpus(affinity_cpus(), cgroup_cpu_limit("/")),
                                      std::getenv("ZACHET_THREADS"));
  if (!threads)
    std::fprintf(stderr, "zachet: ZACHET_THREADS must be a whole number from 1 to %zu\n",
                 kMostSearchThreads);
  return threads;
}

}  // namespace zachet::program
