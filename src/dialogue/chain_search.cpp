/*
 * Finds the chains of debts that lead from a starting firm to firms that owe nothing. The ledger
 * is first flattened into a DebtGraph, then search walks it depth first with an explicit stack of
 * frames instead of recursion. Each complete path goes into the caller's chain table, and paths
 * with a common beginning share its nodes there.
 */
#include "dialogue/chain_search.h"

#include <new>
#include <vector>

#include "console/stop.h"

namespace zachet::dialogue {

namespace {

struct Edge {
  firm_name creditor;
  amount sum;
};

// Every firm's debts in ledger order, one per creditor (the first).
class DebtGraph {
 public:
  // Edges of all firms lie in one array; firm f owns the range from begin_[f] up to begin_[f + 1],
  // and the extra last element closes the final firm's range.
  DebtGraph(const DebtLedger& ledger, std::size_t firm_count) : begin_(firm_count + 1, 0) {
    // Storing id + 1 leaves 0 for "not seen yet", and the marks need no clearing between debtors:
    // firm 0 marks with 1, firm 1 with 2.
    std::vector<std::uint32_t> seen_by(firm_count, 0);  // debtor id + 1
    for (std::uint32_t d = 0; d < firm_count; ++d) {
      begin_[d] = static_cast<std::uint32_t>(edges_.size());
      ledger.find_debt(firm_name{d}, [&](amount sum, firm_name creditor) {
        if (seen_by[creditor.id] != d + 1) {
          seen_by[creditor.id] = d + 1;
          edges_.push_back({creditor, sum});
        }
        return true;
      });
    }
    begin_[firm_count] = static_cast<std::uint32_t>(edges_.size());
  }
  std::uint32_t begin(firm_name f) const { return begin_[f.id]; }
  std::uint32_t end(firm_name f) const { return begin_[f.id + 1]; }
  const Edge& edge(std::uint32_t i) const { return edges_[i]; }

 private:
  std::vector<std::uint32_t> begin_;
  std::vector<Edge> edges_;
};

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// Whether the firm stands on the current path: one flag per firm, kept as
// the path grows and shrinks, instead of a walk along the path.
bool is_member(firm_name firm, const std::vector<std::uint8_t>& on_path) {
  return on_path[firm.id] != 0;
}

// One firm on the current path, with its unread edges and the minimum over the path so far.
struct Frame {
  firm_name firm;
  std::uint32_t next_edge;
  std::uint32_t end_edge;
  amount minimum;
  std::uint32_t node;  // the path up to here in the chain table, once needed
};

SearchTotals search(const DebtGraph& graph, std::size_t firm_count, firm_name start, amount limit,
                    ChainTable& chains, const StopCheck& stop_check) {
  SearchTotals totals;
  std::vector<std::uint8_t> on_path(firm_count, 0);
  std::vector<Frame> path;
  // The limit enters as the starting minimum, so it takes part in the sum of every chain.
  path.push_back({start, graph.begin(start), graph.end(start), limit, kNoNode});
  on_path[start.id] = 1;
  std::uint32_t steps = 0;

  while (!path.empty()) {
    // The stop check runs once in 4096 steps.
    if ((++steps & 0xFFF) == 0 && stop_check) stop_check();
    Frame& top = path.back();
    if (top.next_edge != top.end_edge) {
      // The edge is advanced before the push below, which may reallocate the path and leave top
      // dangling.
      const Edge& debt = graph.edge(top.next_edge++);
      // Skipping firms already on the path keeps cycles from running forever. If A and B owe only
      // each other, B still has a debt, so no chain is recorded.
      if (is_member(debt.creditor, on_path)) continue;
      on_path[debt.creditor.id] = 1;
      const amount minimum = chain_min(top.minimum, debt.sum);
      path.push_back(
          {debt.creditor, graph.begin(debt.creditor), graph.end(debt.creditor), minimum, kNoNode});
      continue;
    }
    // The firm's debts are exhausted: it ends a chain if it owes nothing.
    const bool owes_nothing = graph.begin(top.firm) == graph.end(top.firm);
    if (owes_nothing && path.size() > 1) {
      // Nodes are created only for a path that completes. With four frames of which the first two
      // have nodes, built drops from 4 to 2 and only frames 2 and 3 are extended.
      std::size_t built = path.size();
      while (built > 0 && path[built - 1].node == kNoNode) --built;
      for (std::size_t i = built; i < path.size(); ++i) {
        const std::optional<chain> rest =
            i == 0 ? std::nullopt : std::optional<chain>(chain{path[i - 1].node});
        path[i].node = chains.extend(rest, path[i].firm).node;
      }
      chains.record_chain(chain{path.back().node}, path.back().minimum);
      ++totals.chains;
      totals.names += path.size();
    }
    // Other paths may pass through this firm once it leaves the current one.
    on_path[top.firm.id] = 0;
    path.pop_back();
  }
  return totals;
}

}  // namespace

SearchTotals find_chains(const DebtLedger& ledger, std::size_t firm_count, firm_name start,
                         amount limit, ChainTable& chains, const StopCheck& stop_check) {
  if (start.id >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count);
    return search(graph, firm_count, start, limit, chains, stop_check);
  } catch (const std::bad_alloc&) {
    console::report_error(console::errors::kLastingMemory);
  }
}

}  // namespace zachet::dialogue
