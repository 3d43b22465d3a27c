#include "offset/chain_table_part.h"

namespace zachet::offset {

ChainTable::Part::~Part() {
  table_.part_bytes_ -= entries_.memory_bytes();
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
  table_.order_.append(entries_, begin, end,
                       [this] { table_.make_room(decltype(table_.order_)::kBlockBytes); });
  table_.part_bytes_ -= entries_.release_front(end);
}

}  // namespace zachet::offset
