/*
 * Carries a worker's names over to the shared numbering: begin() marks how many it had, take()
 * copies those added since, and merge_into() interns the copies without reading the worker's names
 * again.
 */
#include "ledger/new_names.h"

#include <algorithm>
#include <string_view>

namespace zachet::ledger {

void NewNames::begin(const FirmNames& worker_names) {
  first_new_ = static_cast<std::uint32_t>(worker_names.size());
  hashes_.clear();
  ends_.clear();
  bytes_.clear();
}

void NewNames::take(const FirmNames& worker_names) {
  for (std::size_t id = first_new_; id < worker_names.size(); ++id) {
    const FirmId name{static_cast<std::uint32_t>(id)};
    hashes_.push_back(worker_names.hash_of(name));
    bytes_.append(worker_names.text(name));
    ends_.push_back(bytes_.size());
  }
}

void NewNames::merge_into(FirmNames& shared, std::vector<FirmId>& ids) const {
  const std::size_t count = hashes_.size();
  // With first_new_ 10 and 3 names, ids gets 13 places: 10 to 12 are filled below, 0 to 9 keep
  // their values.
  ids.resize(first_new_ + count);
  // The lookups of a batch overlap their waits for memory, as the loader's do.
  static constexpr std::size_t kBatch = 64;
  for (std::size_t first = 0; first < count; first += kBatch) {
    const std::size_t n = std::min(kBatch, count - first);
    shared.prefetch(hashes_.data() + first, n);
    for (std::size_t i = first; i < first + n; ++i) {
      // Only ends are stored: "ab" and "cde" give 2 and 5, so the second name starts at 2.
      const std::size_t start = i == 0 ? 0 : ends_[i - 1];
      const std::string_view text(bytes_.data() + start, ends_[i] - start);
      ids[first_new_ + i] = shared.intern(text, hashes_[i]);
    }
  }
}

}  // namespace zachet::ledger
