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
  std::uint32_t node;  // the path up to here in the ChainId table, once needed
};

SearchTotals search(const DebtGraph& graph, std::size_t firm_count, ledger::FirmId start,
                    ledger::amount limit, ChainTable& chains, const StopCheck& stop_check) {
  SearchTotals totals;
  std::vector<std::uint8_t> on_path(firm_count, 0);
  std::vector<Frame> path;
  path.push_back({start, graph.begin(start), graph.end(start), limit, kNoNode});
  on_path[start.index] = 1;
  std::uint32_t steps = 0;

  while (!path.empty()) {
    if ((++steps & 0xFFF) == 0 && stop_check) stop_check();
    Frame& top = path.back();
    if (top.next_edge != top.end_edge) {
      const Edge& debt = graph.edge(top.next_edge++);
      if (is_member(debt.creditor, on_path)) continue;
      on_path[debt.creditor.index] = 1;
      const ledger::amount minimum = chain_min(top.minimum, debt.sum);
      path.push_back(
          {debt.creditor, graph.begin(debt.creditor), graph.end(debt.creditor), minimum, kNoNode});
      continue;
    }
    // The firm's debts are exhausted: it ends a chain if it owes nothing.
    const bool owes_nothing = graph.begin(top.firm) == graph.end(top.firm);
    if (owes_nothing && path.size() > 1) {
      std::size_t built = path.size();
      while (built > 0 && path[built - 1].node == kNoNode) --built;
      for (std::size_t i = built; i < path.size(); ++i) {
        const std::optional<ChainId> rest =
            i == 0 ? std::nullopt : std::optional<ChainId>(ChainId{path[i - 1].node});
        path[i].node = chains.extend(rest, path[i].firm).node;
      }
      chains.record_chain(ChainId{path.back().node}, path.back().minimum);
      ++totals.chains;
      totals.names += path.size();
    }
    on_path[top.firm.index] = 0;
    path.pop_back();
  }
  return totals;
}

}  // namespace

SearchTotals find_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, ChainTable& chains,
                         const StopCheck& stop_check) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count);
    return search(graph, firm_count, start, limit, chains, stop_check);
  } catch (const std::bad_alloc&) {
    zachet::report_error(zachet::errors::kLastingMemory);
  }
}

}  // namespace zachet::offset
