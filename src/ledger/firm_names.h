#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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
  // Starts fetching what lookups of these hashes will read, in two stages
  // (the slots, then the names they lead to), so that a batch of lookups
  // waits for memory about once rather than once each.
  void prefetch(const std::uint64_t* hashes, std::size_t count) const;
  static std::uint64_t hash(std::string_view bytes);
  // Only when `bytes` was interned before.
  std::optional<FirmId> find(std::string_view bytes) const;
  // Valid until the next intern().
  std::string_view text(FirmId name) const {
    const char* bytes = storage_.data() + starts_[name.index];
    std::uint32_t length;
    std::memcpy(&length, bytes - sizeof length, sizeof length);
    return {bytes, length};
  }
  // The hash the name was interned with: hash(text(name)).
  std::uint64_t hash_of(FirmId name) const {
    std::uint64_t h;
    std::memcpy(&h, storage_.data() + starts_[name.index] - sizeof(Header), sizeof h);
    return h;
  }
  std::size_t size() const { return starts_.size(); }
  // Forgets every name, keeping the room they took for the next ones.
  void clear() {
    storage_.clear();
    starts_.clear();
    std::fill(slots_.begin(), slots_.end(), kEmpty);
  }
  // Room for names of about this many bytes in all, so that interning does
  // not copy them as they grow.
  void reserve_bytes(std::size_t bytes) { storage_.reserve(bytes); }

 private:
  // Each name stands in the storage behind a header: its hash, its id, its
  // length. A slot holds the top of the hash and where the header begins,
  // so a lookup reads the slot and then one place in the storage, which
  // says the id too.
  struct Header {
    std::uint64_t hash;
    std::uint32_t id;
    std::uint32_t length;
  };
  static constexpr std::uint64_t kEmpty = 0;
  static constexpr int kOffsetBits = 40;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
  static std::uint64_t slot_entry(std::uint64_t h, std::size_t header) {
    return (h & ~kOffsetMask) | (header + 1);
  }
  const char* header_of(std::uint64_t entry) const {
    return storage_.data() + ((entry & kOffsetMask) - 1);
  }
  static Header read_header(const char* at) {
    Header header;
    std::memcpy(&header, at, sizeof header);
    return header;
  }

  std::size_t slot_of(std::string_view bytes, std::uint64_t h) const;
  void grow();

  std::string storage_;
  std::vector<std::size_t> starts_;  // by id: where the name's bytes begin
  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(64, kEmpty);
};

}  // namespace zachet::ledger
