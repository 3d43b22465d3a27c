#include "offset/chain_search.h"

#include <new>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"

namespace zachet::offset {

namespace {

struct Edge {
  ledger::FirmId creditor;
  ledger::amount sum;
};

// Every firm's debts in ledger order, one per creditor (the first).
class DebtGraph {
 public:
  DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count) : begin_(firm_count + 1, 0) {
    std::vector<std::uint32_t> seen_by(firm_count, 0);  // debtor id + 1
    for (std::uint32_t d = 0; d < firm_count; ++d) {
      begin_[d] = static_cast<std::uint32_t>(edges_.size());
      ledger.find_debt(ledger::FirmId{d}, [&](ledger::amount sum, ledger::FirmId creditor) {
        if (seen_by[creditor.index] != d + 1) {
          seen_by[creditor.index] = d + 1;
          edges_.push_back({creditor, sum});
        }
        return true;
      });
    }
    begin_[firm_count] = static_cast<std::uint32_t>(edges_.size());
  }
  std::uint32_t begin(ledger::FirmId f) const { return begin_[f.index]; }
  std::uint32_t end(ledger::FirmId f) const { return begin_[f.index + 1]; }
  const Edge& edge(std::uint32_t i) const { return edges_[i]; }

 private:
  std::vector<std::uint32_t> begin_;
  std::vector<Edge> edges_;
};

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// Whether the firm stands on the current path: one flag per firm, kept as
// the path grows and shrinks, instead of a walk along the path.
bool is_member(ledger::FirmId firm, const std::vector<std::uint8_t>& on_path) {
  return on_path[firm.index] != 0;
}

struct Frame {
  ledger::FirmId firm;
  std::uint32_t next_edge;
  std::uint32_t end_edge;
  ledger::amount minimum;
  // Set once the path up to here is stored for a chain (in the chain table,
  // or in the listing's names); kNoNode while it is new.
  std::uint32_t node;
};

// Where the frames that no chain has stored yet begin: they are always the
// top of the path, since a frame is new when pushed and stays stored until
// popped.
std::size_t first_new_frame(const std::vector<Frame>& path) {
  std::size_t built = path.size();
  while (built > 0 && path[built - 1].node == kNoNode) --built;
  return built;
}

// Depth first from `start`; `on_chain(path)` for each chain met, false ends
// the walk. kListingOrder takes each firm's creditors from the last to the
// first, which meets the chains in exactly the reverse order.
template <bool kListingOrder, class OnChain>
SearchTotals walk(const DebtGraph& graph, std::size_t firm_count, ledger::FirmId start,
                  ledger::amount limit, const SearchCheck& check, OnChain&& on_chain) {
  const auto frame = [&graph](ledger::FirmId firm, ledger::amount minimum) {
    return kListingOrder ? Frame{firm, graph.end(firm), graph.begin(firm), minimum, kNoNode}
                         : Frame{firm, graph.begin(firm), graph.end(firm), minimum, kNoNode};
  };
  SearchTotals totals;
  std::vector<std::uint8_t> on_path(firm_count, 0);
  std::vector<Frame> path;
  path.push_back(frame(start, limit));
  on_path[start.index] = 1;
  std::uint32_t steps = 0;

  while (!path.empty()) {
    if ((++steps & 0xFFF) == 0 && check) check(totals.chains);
    Frame& top = path.back();
    if (top.next_edge != top.end_edge) {
      const Edge& debt = graph.edge(kListingOrder ? --top.next_edge : top.next_edge++);
      if (is_member(debt.creditor, on_path)) continue;
      on_path[debt.creditor.index] = 1;
      path.push_back(frame(debt.creditor, chain_min(top.minimum, debt.sum)));
      continue;
    }
    // The firm's debts are exhausted: it ends a chain if it owes nothing.
    const bool owes_nothing = graph.begin(top.firm) == graph.end(top.firm);
    if (owes_nothing && path.size() > 1) {
      ++totals.chains;
      totals.names += path.size();
      if (!on_chain(path)) break;
    }
    on_path[top.firm.index] = 0;
    path.pop_back();
  }
  return totals;
}

SearchTotals record_chains(const DebtGraph& graph, std::size_t firm_count, ledger::FirmId start,
                           ledger::amount limit, ChainTable& chains, const SearchCheck& check) {
  return walk<false>(graph, firm_count, start, limit, check, [&](std::vector<Frame>& path) {
    for (std::size_t i = first_new_frame(path); i < path.size(); ++i) {
      const std::optional<ChainId> rest =
          i == 0 ? std::nullopt : std::optional<ChainId>(ChainId{path[i - 1].node});
      path[i].node = chains.extend(rest, path[i].firm).node;
    }
    chains.record_chain(ChainId{path.back().node}, path.back().minimum);
    return true;
  });
}

SearchTotals visit_chains(const DebtGraph& graph, std::size_t firm_count, ledger::FirmId start,
                          ledger::amount limit, const ChainVisit& visit, const SearchCheck& check) {
  std::vector<ledger::FirmId> names;  // the path's firms, up to its first new frame
  return walk<true>(graph, firm_count, start, limit, check, [&](std::vector<Frame>& path) {
    const std::size_t built = first_new_frame(path);
    names.resize(built);
    for (std::size_t i = built; i < path.size(); ++i) {
      names.push_back(path[i].firm);
      path[i].node = 0;  // stored in `names`
    }
    return visit(std::span<const ledger::FirmId>(names), path.back().minimum);
  });
}

}  // namespace

SearchTotals find_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, ChainTable& chains,
                         const SearchCheck& check) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count);
    return record_chains(graph, firm_count, start, limit, chains, check);
  } catch (const std::bad_alloc&) {
    zachet::report_error(zachet::errors::kLastingMemory);
  }
}

SearchTotals for_each_chain_in_listing_order(const ledger::DebtLedger& ledger,
                                             std::size_t firm_count, ledger::FirmId start,
                                             ledger::amount limit, const ChainVisit& visit,
                                             const SearchCheck& check) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count);
    return visit_chains(graph, firm_count, start, limit, visit, check);
  } catch (const std::bad_alloc&) {
    zachet::report_error(zachet::errors::kLastingMemory);
  }
}

}  // namespace zachet::offset
