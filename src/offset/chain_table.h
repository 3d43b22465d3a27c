#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "ledger/debt.h"
#include "offset/chunked_vector.h"

namespace zachet::offset {

// A chain of firms by its id: the firm reached last first and the starting
// debtor last; each adjacent pair (X, Y) stands for the debt of Y to X. The id
// is a node of the chain table's shared storage: its front name and the chain
// behind it, so chains that end alike share their common part and a chain is
// never copied.
struct ChainId {
  std::uint32_t node = 0;
  friend bool operator==(ChainId, ChainId) = default;
};

// The chain table: chains, each with the sum that can be offset along it,
// the chain recorded last first.
class ChainTable {
 public:
  static constexpr std::size_t kNoBound = std::numeric_limits<std::size_t>::max();

  ChainTable() = default;
  // Storage of at most `memory_bound` bytes: the system would end the
  // process long before an allocation fails, with no report.
  explicit ChainTable(std::size_t memory_bound) : memory_bound_(memory_bound) {}

  // The chain `front` followed by `rest` (none: `front` alone). Past the
  // memory bound or the range of node ids, stops the run with 1007.
  ChainId extend(std::optional<ChainId> rest, ledger::FirmId front) {
    if (nodes_.full()) make_room_for_nodes();
    nodes_.push_back(Node{front, rest ? rest->node : kNone, 0, false});
    return ChainId{static_cast<std::uint32_t>(nodes_.size() - 1)};
  }

  // Adds the chain with its sum at the front of the table; past the memory
  // bound, stops the run with 1007.
  void record_chain(ChainId c, ledger::amount sum) {
    if (order_.full()) make_room(decltype(order_)::kBlockBytes);
    order_.push_back(c);
    Node& n = nodes_[c.node];
    n.sum = sum;
    n.recorded = true;
  }
  // The sum recorded with this chain value, if it is in the table. The search
  // builds every name path once, so within the table a chain value stands
  // for its names.
  std::optional<ledger::amount> chain_sum(ChainId c) const {
    const Node& n = nodes_[c.node];
    return n.recorded ? std::optional<ledger::amount>(n.sum) : std::nullopt;
  }
  // The k-th entry from the front, counted from 0.
  ChainId entry(std::size_t k) const { return order_[order_.size() - 1 - k]; }
  std::size_t size() const { return order_.size(); }
  // Every entry in table order: visit(ChainId, amount sum); false abandons.
  template <class Visit>
  void list_chains(Visit&& visit) const {
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const ChainId c = entry(k);
      if (!visit(c, nodes_[c.node].sum)) return;
    }
  }
  // Removes every entry and releases the chains' storage.
  void clear_chains();

  // Equal when of the same length with pairwise equal names.
  bool same_chain(ChainId a, ChainId b) const;
  // Each name from the front: visit(FirmId).
  template <class Visit>
  void for_each_name(ChainId c, Visit&& visit) const {
    for (std::uint32_t n = c.node; n != kNone; n = nodes_[n].rest) visit(nodes_[n].front);
  }
  std::size_t length(ChainId c) const;
  // Its names back to front: from the starting debtor to the firm reached last.
  std::vector<ledger::FirmId> path(ChainId c) const;

  std::size_t memory_bytes() const {
    return nodes_.memory_bytes() + order_.memory_bytes() + part_bytes_;
  }

  // For a search that fills the table on several threads: each thread's
  // share (offset/chain_table_part.h).
  class Part;

 private:
  friend class Part;
  // Stops the run with 1007 unless a block of `bytes` more fits the bound.
  void make_room(std::size_t bytes) const;
  // Stops the run with 1007 unless a new block of nodes fits the bound and
  // the range of ids.
  void make_room_for_nodes() const;
  // Unused node ids [first, end) in one block for a part; returns first.
  std::uint32_t take_nodes(std::uint32_t& end);

  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Node {
    ledger::FirmId front;
    std::uint32_t rest;
    ledger::amount sum;
    bool recorded;
  };
  ChunkedVector<Node> nodes_;
  ChunkedVector<ChainId> order_;  // in the order recorded
  std::size_t part_bytes_ = 0;    // held by parts' entries and the spare blocks
  // Blocks of entries parts have handed over, for order_ to take next.
  std::vector<std::unique_ptr<ChainId[]>> spare_entries_;
  std::size_t memory_bound_ = kNoBound;
};

}  // namespace zachet::offset
