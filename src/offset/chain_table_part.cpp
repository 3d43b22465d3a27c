#include "offset/chain_table_part.h"

#include <type_traits>
#include <utility>

namespace zachet::offset {

ChainTable::Part::~Part() {
  table_.part_bytes_ -= entries_.memory_bytes();
  // The parts go together, once every entry is handed over or given up.
  table_.part_bytes_ -= table_.spare_entries_.size() * decltype(entries_)::kBlockBytes;
  table_.spare_entries_.clear();
}

void ChainTable::Part::take_run() {
  // A new block is made outside the lock: the system may take its time.
  std::unique_ptr<Node[]> block;
  for (;;) {
    {
      const std::lock_guard<std::mutex> held(lock_);
      if (!table_.nodes_.full() || block) {
        if (table_.nodes_.full()) {
          table_.make_room_for_nodes();
          table_.nodes_.add_block(std::move(block));
        }
        run_first_ = next_id_ = table_.take_nodes(end_id_);
        run_ = &table_.nodes_[run_first_];
        return;  // a block another part added first is freed after the lock
      }
    }
    block = decltype(table_.nodes_)::new_block();
  }
}

void ChainTable::Part::make_room_for_entries() {
  const std::lock_guard<std::mutex> held(lock_);
  table_.make_room(decltype(entries_)::kBlockBytes);
  table_.part_bytes_ += decltype(entries_)::kBlockBytes;
}

void ChainTable::Part::hand_over(std::size_t begin, std::size_t end) {
  // A block given up is the table's next: the memory is the same, whatever
  // the allocator would do with it.
  static_assert(std::is_same_v<decltype(entries_), decltype(table_.order_)>);
  constexpr std::size_t kBlockBytes = decltype(entries_)::kBlockBytes;
  table_.order_.append(entries_, begin, end, [this] {
    if (table_.spare_entries_.empty()) {
      table_.make_room(kBlockBytes);
      return decltype(entries_)::new_block();
    }
    auto block = std::move(table_.spare_entries_.back());
    table_.spare_entries_.pop_back();
    table_.part_bytes_ -= kBlockBytes;
    return block;
  });
  entries_.release_front(end, [this](std::unique_ptr<ChainId[]> block) {
    table_.spare_entries_.push_back(std::move(block));
  });
}

}  // namespace zachet::offset
