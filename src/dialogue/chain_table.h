#pragma once

#include <cstdint>
#include <optional>

#include "dialogue/chunked_vector.h"
#include "dialogue/facts.h"

namespace zachet::dialogue {

// A chain of firms, the firm reached last first and the starting debtor last;
// each adjacent pair (X, Y) stands for the debt of Y to X. A chain is a node
// of the chain table's shared storage: its front name and the chain behind
// it, so chains that end alike share their common part and a chain is never
// copied.
struct chain {
  std::uint32_t node = 0;
  friend bool operator==(chain, chain) = default;
};

// The chain table: cep facts (a chain and the sum that can be offset along
// it), the chain recorded last first.
class ChainTable {
 public:
  // The chain `front` followed by `rest` (none: `front` alone).
  chain extend(std::optional<chain> rest, firm_name front);

  // Adds the cep fact at the front of the table.
  void record_chain(chain c, amount sum);
  // The sum recorded with this chain value, if it is in the table. The search
  // builds every name path once, so within the table a chain value stands
  // for its names.
  std::optional<amount> chain_sum(chain c) const {
    const Node& n = nodes_[c.node];
    return n.recorded ? std::optional<amount>(n.sum) : std::nullopt;
  }
  // The k-th entry from the front, counted from 0.
  chain entry(std::size_t k) const { return order_[order_.size() - 1 - k]; }
  std::size_t size() const { return order_.size(); }
  // Every entry in table order: visit(chain, amount sum); false abandons.
  template <class Visit>
  void list_chains(Visit&& visit) const {
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const chain c = entry(k);
      if (!visit(c, nodes_[c.node].sum)) return;
    }
  }
  // Removes every entry and releases the chains' storage.
  void clear_chains();

  // Equal when of the same length with pairwise equal names.
  bool same_chain(chain a, chain b) const;
  // Each name from the front: visit(firm_name).
  template <class Visit>
  void names(chain c, Visit&& visit) const {
    for (std::uint32_t n = c.node; n != kNone; n = nodes_[n].rest) visit(nodes_[n].front);
  }
  std::size_t length(chain c) const;

  std::size_t memory_bytes() const { return nodes_.memory_bytes() + order_.memory_bytes(); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Node {
    firm_name front;
    std::uint32_t rest;
    amount sum;
    bool recorded;
  };
  ChunkedVector<Node> nodes_;
  ChunkedVector<chain> order_;  // in the order recorded
};

}  // namespace zachet::dialogue
