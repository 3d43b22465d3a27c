/*
 * Works out how many bytes the chain table may take. The physical memory, the address-space limit
 * and the cgroup limits are gathered into one MemoryLimits, in which nullopt means no known bound;
 * chain_memory_bound then takes half of the lowest, unless a setting overrides them all.
 */
#include "program/memory_bound.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "base/decimal.h"

namespace zachet::program {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A whole decimal number and nothing else, no sign.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // The number must end exactly at the end of the text, so "12x" is refused, as is the word "max".
  // The sign is checked apart because read_decimal accepts one, and "-0" would otherwise pass.
  std::int64_t value = 0;
  const char* last = text.data() + text.size();
  if (text.empty() || text.front() == '-' || base::read_decimal(text.data(), last, value) != last)
    return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<std::string> file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An absent limit gives way to the other one; it does not count as zero.
std::optional<std::uint64_t> lower(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A folder's memory.max: a number of bytes, or "max" for none.
std::optional<std::uint64_t> memory_max_in(const std::filesystem::path& folder) {
  auto text = file_text(folder / "memory.max");
  if (!text) return std::nullopt;
  // The line end has to go first, since whole_number accepts nothing after the digits.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  return whole_number(*text);
}

}  // namespace

MemoryLimits current_memory_limits() {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf reports failure as -1, which the cast to unsigned would turn into an enormous size.
  if (pages > 0 && page_size > 0)
    limits.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  rlimit address_space{};
  if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY)
    limits.address_space = address_space.rlim_cur;
  if (const auto proc_cgroup = file_text("/proc/self/cgroup"))
    limits.cgroup = cgroup_memory_max(*proc_cgroup, "/sys/fs/cgroup");
  return limits;
}

std::optional<std::uint64_t> cgroup_memory_max(std::string_view proc_cgroup,
                                               const std::filesystem::path& cgroup_root) {
  // cgroup v2 has one line, "0::/path"; v1 controllers have other numbers.
  std::string_view path;
  bool found = false;
  while (!proc_cgroup.empty() && !found) {
    const std::size_t end = std::min(proc_cgroup.find('\n'), proc_cgroup.size());
    const std::string_view line = proc_cgroup.substr(0, end);
    // Clipped to what is left, so that a last line without a line end empties the view and ends
    // the loop.
    proc_cgroup.remove_prefix(std::min(end + 1, proc_cgroup.size()));
    if (line.starts_with("0::/")) {
      // The slash is dropped along with the prefix: a part "/" appended to folder would replace
      // the root instead of extending it. "0::/a/b" thus reads memory.max in the root, in a and in
      // a/b.
      path = line.substr(4);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  // A limit anywhere above the process's cgroup bounds it too.
  std::filesystem::path folder = cgroup_root;
  std::optional<std::uint64_t> lowest = memory_max_in(folder);
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    if (part == "..") break;  // outside this cgroup namespace: not visible
    if (part.empty() || part == ".") continue;
    folder /= part;
    lowest = lower(lowest, memory_max_in(folder));
  }
  return lowest;
}

std::optional<std::size_t> chain_memory_bound(const MemoryLimits& limits, const char* setting) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::size_t>::max();
  if (setting != nullptr && *setting != '\0') {
    const auto mib = whole_number(setting);
    // The division keeps the product below from overflowing size_t. A setting of "512" gives
    // 536870912 bytes; "0" is refused.
    if (!mib || *mib == 0 || *mib > kLargest / kMiB) return std::nullopt;
    return static_cast<std::size_t>(*mib * kMiB);
  }
  const auto lowest = lower(limits.physical, lower(limits.address_space, limits.cgroup));
  if (!lowest) return kLargest;
  // With 8 GiB of physical memory and a cgroup limit of 2 GiB the result is 1 GiB. The second
  // bound matters where size_t is narrower than 64 bits.
  return static_cast<std::size_t>(std::min(*lowest / 2, kLargest));
}

}  // namespace zachet::program
