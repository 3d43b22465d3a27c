#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zachet::ledger {

// A firm (a `firm_name`) by its id in FirmNames: two ids are equal exactly
// when their names' byte strings are (same length, same bytes; no case folding, no trimming).
struct FirmId {
  std::uint32_t index = 0;
  friend bool operator==(FirmId, FirmId) = default;
};

// The interned names of one run. Lookups hash the bytes once; everything
// after compares ids.
class FirmNames {
 public:
  FirmId intern(std::string_view bytes) { return intern(bytes, hash(bytes)); }
  // With the hash already taken (see prefetch).
  FirmId intern(std::string_view bytes, std::uint64_t h);
  // Starts fetching what lookups of these hashes will read, in stages (the
  // slots, then the names' bounds, then their bytes), so that a batch of
  // lookups waits for memory about once rather than once each.
  void prefetch(const std::uint64_t* hashes, std::size_t count) const;
  static std::uint64_t hash(std::string_view bytes);
  // Only when `bytes` was interned before.
  bool find(std::string_view bytes, FirmId& name) const;
  // Valid until the next intern().
  std::string_view text(FirmId name) const {
    return {storage_.data() + starts_[name.index], starts_[name.index + 1] - starts_[name.index]};
  }
  std::size_t size() const { return starts_.size() - 1; }

 private:
  std::size_t slot_of(std::string_view bytes, std::uint64_t h) const;
  void grow();

  std::string storage_;
  std::vector<std::size_t> starts_{0};
  std::vector<std::uint64_t> hashes_;
  // Each slot: the hash's high half, then id + 1 (0: empty), so most probes
  // are settled without touching the names.
  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(64, kEmpty);
  static constexpr std::uint64_t kEmpty = 0;
  static std::uint64_t slot_entry(std::uint64_t h, std::uint32_t id) {
    return (h & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(id) + 1);
  }
  static std::uint32_t id_of(std::uint64_t entry) { return static_cast<std::uint32_t>(entry) - 1; }
};

}  // namespace zachet::ledger
