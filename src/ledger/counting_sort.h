#pragma once

#include <concepts>
#include <cstddef>
#include <utility>
#include <vector>

namespace zachet::ledger {

// Items into numbered groups by a counting sort, in two passes over them:
// first each item's group is counted, then each item is given its place,
// in the order the items come within a group. An adjacency array is made
// so: each firm's debts together in one array, in ledger order.
template <std::unsigned_integral Index>
class CountingSort {
 public:
  explicit CountingSort(std::size_t groups) : starts_(groups + 1, 0) {}

  // The first pass: one item of `group`.
  void count(std::size_t group) { ++starts_[group + 1]; }
  // Between the passes: the number of items counted.
  Index end_counting() {
    for (std::size_t g = 0; g + 1 < starts_.size(); ++g) starts_[g + 1] += starts_[g];
    next_.assign(starts_.begin(), starts_.end() - 1);
    return starts_.back();
  }
  // The second pass, the items in the same order: the next item's place
  // of those of `group`.
  Index place(std::size_t group) { return next_[group]++; }

  // Group g's items stand at [starts[g], starts[g + 1]).
  const std::vector<Index>& starts() const { return starts_; }
  std::vector<Index> take_starts() { return std::move(starts_); }

 private:
  std::vector<Index> starts_;
  std::vector<Index> next_;
};

}  // namespace zachet::ledger
