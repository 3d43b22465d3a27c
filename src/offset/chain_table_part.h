#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "offset/chain_table.h"

namespace zachet::offset {

// One thread's share of a chain table that several threads fill at once. A
// part takes node ids from the table a few thousand at a time and keeps the
// entries it records apart, until they are handed over to the table in the
// order a single search would have recorded them. Only taking ids and room
// goes through the lock the parts of a table share.
class ChainTable::Part {
 public:
  Part(ChainTable& table, std::mutex& lock) : table_(table), lock_(lock) {}
  // Gives back the room its entries held.
  ~Part();
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  // As ChainTable::extend; `rest` may be any node of the table that is not
  // being written.
  ChainId extend(std::optional<ChainId> rest, ledger::FirmId front) {
    if (next_id_ == end_id_) take_run();
    run_[next_id_ - run_first_] = Node{front, rest ? rest->node : kNone, 0, false};
    return ChainId{next_id_++};
  }
  // Records the chain this part extended last, with its sum, as its next
  // entry; past the memory bound, stops the run with 1007.
  void record_last(ledger::amount sum) {
    if (entries_.full()) make_room_for_entries();
    entries_.push_back(ChainId{next_id_ - 1});
    Node& last = run_[next_id_ - 1 - run_first_];
    last.sum = sum;
    last.recorded = true;
  }
  std::size_t entry_count() const { return entries_.size(); }

  // Adds its entries [begin, end) after the table's own, once no thread
  // writes the table, and frees those before `end`: each part's ranges are
  // handed over in the order they were recorded. Past the memory bound,
  // stops the run with 1007.
  void hand_over(std::size_t begin, std::size_t end);

 private:
  void take_run();
  void make_room_for_entries();

  ChainTable& table_;
  std::mutex& lock_;
  Node* run_ = nullptr;  // the node of id run_first_
  std::uint32_t run_first_ = 0;
  std::uint32_t next_id_ = 0;
  std::uint32_t end_id_ = 0;  // next_id_ == end_id_: the run is used up
  ChunkedVector<ChainId> entries_;
};

}  // namespace zachet::offset
