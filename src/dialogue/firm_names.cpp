/*
 * Gives each distinct name a small id and finds it again by hash. Name bytes lie end to end in one
 * string, while a table with linear probing holds entries that combine the upper half of the hash
 * with the id. Both find and intern go through slot_of, and intern doubles the table when it gets
 * over half full.
 */
#include "dialogue/firm_names.h"

#include <cstring>

namespace zachet::dialogue {

std::uint64_t FirmNames::hash(std::string_view bytes) {
  // 8 bytes at a time, multiply and fold: fast and good enough for names.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    // Brings high bits down, since the slot is taken from the low ones.
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 29);
}

namespace {

// Names are short: comparing them inline beats a call into the library.
bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// Returns the name's slot or the empty one where it belongs. The mask needs a power-of-two size,
// and the loop ends because empty slots remain.
std::size_t FirmNames::slot_of(std::string_view bytes, std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t high = h & 0xFFFFFFFF00000000ULL;
  for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == kEmpty) return slot;
    // Comparing the hash's upper half first avoids reading the text of most other names.
    if ((entry & 0xFFFFFFFF00000000ULL) == high && same_bytes(text(firm_name{id_of(entry)}), bytes))
      return slot;
  }
}

// Three passes, each reading what the one before requested: slots, starts, then text. Only the
// first slot of a probe is followed; these are hints and do not affect results.
void FirmNames::prefetch(const std::uint64_t* hashes, std::size_t count) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < count; ++i) __builtin_prefetch(&slots_[hashes[i] & mask]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t entry = slots_[hashes[i] & mask];
    if (entry != kEmpty) __builtin_prefetch(&starts_[id_of(entry)]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t entry = slots_[hashes[i] & mask];
    if (entry != kEmpty) __builtin_prefetch(storage_.data() + starts_[id_of(entry)]);
  }
}

bool FirmNames::find(std::string_view bytes, firm_name& name) const {
  const std::uint64_t entry = slots_[slot_of(bytes, hash(bytes))];
  if (entry == kEmpty) return false;
  name = firm_name{id_of(entry)};
  return true;
}

// h must be hash(bytes), or later lookups miss the name.
firm_name FirmNames::intern(std::string_view bytes, std::uint64_t h) {
  std::size_t slot = slot_of(bytes, h);
  if (slots_[slot] != kEmpty) return firm_name{id_of(slots_[slot])};
  const auto id = static_cast<std::uint32_t>(hashes_.size());
  storage_.append(bytes);
  // The end of this name is the start of the next.
  starts_.push_back(storage_.size());
  hashes_.push_back(h);
  slots_[slot] = slot_entry(h, id);
  // With 16 slots, the ninth name triggers growth.
  if (hashes_.size() * 2 > slots_.size()) grow();
  return firm_name{id};
}

void FirmNames::grow() {
  std::vector<std::uint64_t> bigger(slots_.size() * 2, kEmpty);
  const std::size_t mask = bigger.size() - 1;
  for (std::uint32_t id = 0; id < hashes_.size(); ++id) {
    // Stored hashes suffice, as the names are known to differ; ids stay the same.
    std::size_t slot = hashes_[id] & mask;
    while (bigger[slot] != kEmpty) slot = (slot + 1) & mask;
    bigger[slot] = slot_entry(hashes_[id], id);
  }
  slots_.swap(bigger);
}

}  // namespace zachet::dialogue
