/*
 * Keeps chains as linked nodes, each pointing to the rest of its chain until kNone, and checks the
 * memory bound before storage grows. Reading a chain means following those links from its front,
 * the firm reached last.
 */
#include "offset/chain_table.h"

#include <algorithm>

#include "base/error_numbers.h"
#include "base/stop.h"

namespace zachet::offset {

void ChainTable::make_room(std::size_t bytes) const {
  // Compared by subtraction so that no sum can wrap: with a bound of 100 and 30 asked for, up to
  // 70 may already be held.
  if (bytes > memory_bound_ || memory_bytes() > memory_bound_ - bytes)
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
}

void ChainTable::make_room_for_nodes() const {
  // Ids are 32 bits, kNone the last of them; checked a block at a time.
  if (nodes_.size() + decltype(nodes_)::kBlock > kNone)
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  make_room(decltype(nodes_)::kBlockBytes);
}

std::uint32_t ChainTable::take_nodes(std::uint32_t& end) {
  // Runs end on multiples of their length, which divides a block.
  constexpr std::size_t kRun = 1024;
  static_assert(decltype(nodes_)::kBlock % kRun == 0);
  if (nodes_.full()) make_room_for_nodes();
  const std::size_t first = nodes_.size();
  // From `first` 1500 this takes 548 ids, up to 2047, so a run never crosses into the next block.
  nodes_.grow((first / kRun + 1) * kRun - first);
  end = static_cast<std::uint32_t>(nodes_.size());
  return static_cast<std::uint32_t>(first);
}

void ChainTable::clear_chains() {
  order_.clear();
  nodes_.clear();
}

std::size_t ChainTable::length(ChainId c) const {
  std::size_t count = 0;
  for_each_name(c, [&](ledger::FirmId) { ++count; });
  return count;
}

std::vector<ledger::FirmId> ChainTable::path(ChainId c) const {
  std::vector<ledger::FirmId> names;
  for_each_name(c, [&](ledger::FirmId n) { names.push_back(n); });
  std::reverse(names.begin(), names.end());
  return names;
}

bool ChainTable::same_chain(ChainId a, ChainId b) const {
  std::uint32_t x = a.node;
  std::uint32_t y = b.node;
  while (x != kNone && y != kNone) {
    if (x == y) return true;  // shared from here on
    if (nodes_[x].front != nodes_[y].front) return false;
    x = nodes_[x].rest;
    y = nodes_[y].rest;
  }
  // At least one chain has ended here; they are equal only if both have.
  return x == y;
}

}  // namespace zachet::offset
