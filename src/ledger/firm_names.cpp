/*
 * Gives each distinct name a small id through an open-addressing hash table. `storage_` holds a
 * header and the name's bytes one after the other, `starts_` the offset of those bytes by id, and
 * a slot packs the upper bits of the hash with the header's offset. Lookups and insertions both go
 * through `slot_of`, which relies on the table never being full.
 */
#include "ledger/firm_names.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace zachet::ledger {

namespace {

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The low bits of a product depend only on the low bits of its factors; folding in the high half
// lets the upper bits reach the slot index too.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

std::uint64_t FirmNames::hash(std::string_view bytes) {
  // Most names are short: two words that overlap cover up to 16 bytes, and
  // one wide multiply mixes them.
  constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t kOdd = 0xC4CEB9FE1A85EC53ULL;
  const std::size_t n = bytes.size();
  const char* p = bytes.data();
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    std::uint64_t h = kSeed ^ n;
    std::size_t i = 0;
    // Stops with at most 16 bytes left, which the two last words cover: for 20 bytes it mixes the
    // word at 0, then `a` takes the word at 8 and `b` the one at 12.
    for (; i + 16 < n; i += 8) h = mix(h ^ load_word(p + i), kOdd);
    a = h ^ load_word(p + i);
    b = load_word(p + n - 8);
  } else if (n >= 4) {
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    const auto byte_at = [p](std::size_t k) -> std::uint64_t {
      return static_cast<unsigned char>(p[k]);
    };
    // For one to three bytes these positions cover the whole name, some twice; the length mixed in
    // below tells "a" from "aa".
    a = byte_at(0) | byte_at(n / 2) << 8 | byte_at(n - 1) << 16;
  }
  return mix(a ^ kSeed ^ n, b ^ kOdd);
}

namespace {

// Names are short: comparing them inline beats a call into the library. The
// last word (or half word) overlaps the one before, so no byte is compared
// on its own unless the name is shorter than four.
bool same_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    // For 20 bytes this compares the words at 0 and 8, and the return below the one at 12.
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (load_word(x + i) != load_word(y + i)) return false;
    return load_word(x + n - 8) == load_word(y + n - 8);
  }
  if (n >= 4) {
    std::uint32_t head[2];
    std::uint32_t tail[2];
    std::memcpy(&head[0], x, 4);
    std::memcpy(&head[1], y, 4);
    std::memcpy(&tail[0], x + n - 4, 4);
    std::memcpy(&tail[1], y + n - 4, 4);
    return head[0] == head[1] && tail[0] == tail[1];
  }
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

}  // namespace

// Returns the slot that holds the name, or the empty one where it belongs. The mask needs a
// power-of-two table, and the probe ends only because some slot is empty.
std::size_t FirmNames::slot_of(std::string_view bytes, std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t top = h & ~kOffsetMask;
  for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == kEmpty) return slot;
    // Differing hash bits rule a name out without touching `storage_`; equal ones still need the
    // bytes compared.
    if ((entry & ~kOffsetMask) != top) continue;
    const char* const header = header_of(entry);
    std::uint32_t length;
    std::memcpy(&length, header + offsetof(Header, length), sizeof length);
    if (same_bytes({header + sizeof(Header), length}, bytes)) return slot;
  }
}

void FirmNames::prefetch(const std::uint64_t* hashes, std::size_t count) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < count; ++i) __builtin_prefetch(&slots_[hashes[i] & mask]);
  // A second pass, so that the slots requested above have time to arrive. Only the first slot of
  // each probe is looked at; a collision costs time, not correctness.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t entry = slots_[hashes[i] & mask];
    if (entry == kEmpty) continue;
    // The header and the name's first bytes; a long name's rest follows on.
    const char* const header = header_of(entry);
    __builtin_prefetch(header);
    __builtin_prefetch(header + sizeof(Header) + 24);
  }
}

std::optional<FirmId> FirmNames::find(std::string_view bytes) const {
  const std::uint64_t entry = slots_[slot_of(bytes, hash(bytes))];
  if (entry == kEmpty) return std::nullopt;
  return FirmId{read_header(header_of(entry)).id};
}

// `h` must be `hash(bytes)`, since `find` computes it that way and `grow` places the name by the
// stored value.
FirmId FirmNames::intern(std::string_view bytes, std::uint64_t h) {
  const std::size_t slot = slot_of(bytes, h);
  if (slots_[slot] != kEmpty) return FirmId{read_header(header_of(slots_[slot])).id};
  const std::size_t at = storage_.size();
  // Checked before anything is changed, so a throw leaves the table as it was; the offset must fit
  // the bits below the hash part of a slot.
  if (bytes.size() > UINT32_MAX || starts_.size() >= UINT32_MAX ||
      at + sizeof(Header) + bytes.size() >= kOffsetMask)
    throw std::bad_alloc();
  const Header header{h, static_cast<std::uint32_t>(starts_.size()),
                      static_cast<std::uint32_t>(bytes.size())};
  storage_.append(reinterpret_cast<const char*>(&header), sizeof header);
  storage_.append(bytes);
  starts_.push_back(at + sizeof header);
  slots_[slot] = slot_entry(h, at);
  // Keeps the table at most half full: with 8 slots, the fifth name doubles it to 16.
  if (starts_.size() * 2 > slots_.size()) grow();
  return FirmId{header.id};
}

void FirmNames::grow() {
  std::vector<std::uint64_t> bigger(slots_.size() * 2, kEmpty);
  const std::size_t mask = bigger.size() - 1;
  // Names already stored are distinct, so the kept hash is enough to place them; offsets and ids
  // stay the same.
  for (const std::size_t start : starts_) {
    const std::size_t at = start - sizeof(Header);
    const std::uint64_t h = read_header(storage_.data() + at).hash;
    std::size_t slot = h & mask;
    while (bigger[slot] != kEmpty) slot = (slot + 1) & mask;
    bigger[slot] = slot_entry(h, at);
  }
  slots_.swap(bigger);
}

}  // namespace zachet::ledger
