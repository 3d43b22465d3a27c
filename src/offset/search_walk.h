#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "offset/chain_search.h"
#include "offset/debt_graph.h"

namespace zachet::offset {

struct Frame {
  ledger::FirmId firm;
  std::uint32_t next_edge;
  std::uint32_t end_edge;
  ledger::amount minimum;
  // Whether the path up to here is stored for a chain (in the chain table,
  // or in the listing's names); false while it is new.
  bool stored;
  // The path's table node, once stored in the chain table.
  std::uint32_t node;
};

// A firm's frame with all its debts still to follow: in ledger order, or
// from the last to the first for the listing.
template <bool kListingOrder>
Frame fresh_frame(const DebtGraph& graph, ledger::FirmId firm, ledger::amount minimum) {
  return kListingOrder ? Frame{firm, graph.end(firm), graph.begin(firm), minimum, false, 0}
                       : Frame{firm, graph.begin(firm), graph.end(firm), minimum, false, 0};
}

// The path of a walk, with one flag per firm on it, kept as the path grows
// and shrinks, instead of a walk along the path.
class WalkPath {
 public:
  explicit WalkPath(std::size_t firm_count) : on_path_(firm_count, 0) {}

  void push(const Frame& frame) {
    on_path_[frame.firm.index] = 1;
    frames_.push_back(frame);
  }
  void pop() {
    on_path_[frames_.back().firm.index] = 0;
    frames_.pop_back();
  }
  void clear() {
    while (!frames_.empty()) pop();
  }
  bool holds(ledger::FirmId firm) const { return on_path_[firm.index] != 0; }
  std::vector<Frame>& frames() { return frames_; }
  std::size_t size() const { return frames_.size(); }

 private:
  std::vector<Frame> frames_;
  std::vector<std::uint8_t> on_path_;
};

// Stores the frame's path as table node `node`.
inline void store_node(Frame& frame, std::uint32_t node) {
  frame.stored = true;
  frame.node = node;
}

// Where the frames that no chain has stored yet begin: they are always the
// top of the path, since a frame is new when pushed and stays stored until
// popped.
inline std::size_t first_new_frame(const std::vector<Frame>& path) {
  std::size_t built = path.size();
  while (built > 0 && !path[built - 1].stored) --built;
  return built;
}

// Brings `names` up to the firms of the path, for the chain just met: only
// the frames no chain has stored yet are copied, and marked stored.
inline void keep_path_names(std::vector<Frame>& frames, std::vector<ledger::FirmId>& names) {
  const std::size_t built = first_new_frame(frames);
  names.resize(built);
  for (std::size_t i = built; i < frames.size(); ++i) {
    names.push_back(frames[i].firm);
    frames[i].stored = true;
  }
}

// Depth first from the path's top frame until the path is down to `floor`
// frames again; `on_chain(frames)` for each chain met, false ends the walk;
// `poll(chains met so far)` every few thousand steps. kListingOrder takes
// each firm's creditors from the last to the first, which meets the chains
// in exactly the reverse order. kCut: no path grows past `most_firms`
// firms (a separate walk, so that the others keep their loop as it is).
template <bool kListingOrder, bool kCut = false, class Poll, class OnChain>
SearchTotals walk(const DebtGraph& graph, WalkPath& path, std::size_t floor, Poll&& poll,
                  OnChain&& on_chain,
                  std::size_t most_firms = std::numeric_limits<std::size_t>::max()) {
  SearchTotals totals;
  std::vector<Frame>& frames = path.frames();
  std::uint32_t steps = 0;
  while (frames.size() > floor) {
    if ((++steps & 0xFFF) == 0) poll(totals.chains);
    Frame& top = frames.back();
    if (top.next_edge != top.end_edge) {
      const Edge& debt = graph.edge(kListingOrder ? --top.next_edge : top.next_edge++);
      if (path.holds(debt.creditor)) continue;
      if constexpr (kCut)
        if (frames.size() >= most_firms) continue;
      path.push(fresh_frame<kListingOrder>(graph, debt.creditor, chain_min(top.minimum, debt.sum)));
      continue;
    }
    // The firm's debts are exhausted: it ends a chain if it owes nothing.
    if (graph.owes_nothing(top.firm) && frames.size() > 1) {
      ++totals.chains;
      totals.names += frames.size();
      if (!on_chain(frames)) break;
    }
    path.pop();
  }
  return totals;
}

}  // namespace zachet::offset
