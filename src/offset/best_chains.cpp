#include "offset/best_chains.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "offset/chunked_vector.h"
#include "offset/debt_graph.h"

namespace zachet::offset {

namespace {

using ledger::FirmId;

constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

// A path from the start: its last firm and the path before it. Paths that
// begin alike share their common part, so a path costs one node.
struct PathNode {
  std::uint32_t parent;
  FirmId firm;
  std::uint32_t firms;  // on the path, the start included
};

// A path waiting in the queue, under a key no chain through it can beat:
// for a complete chain its sum and its firms; for a partial path the
// largest sum and the fewest firms any chain through it can have.
struct Waiting {
  ledger::amount value;
  ledger::amount bottleneck;  // the smallest of the amount and the path's debts
  bool complete;
  std::uint32_t firms;
  std::uint32_t node;
};

// How a firm can end a chain, whatever the path before it: the widest
// way to a firm that owes nothing (the largest smallest debt) and the
// fewest debts to one. Bounds that ignore the path are optimistic, so the
// search stays exact with them; a firm that reaches no such firm leads to
// no chain at all.
struct Reach {
  std::int32_t widest = std::numeric_limits<std::int32_t>::min();
  std::uint32_t debts = std::numeric_limits<std::uint32_t>::max();
  bool reaches() const { return debts != std::numeric_limits<std::uint32_t>::max(); }
};

// Both, from every firm that owes nothing back along the debts: the widest
// ways by a Dijkstra on the largest smallest debt, the fewest debts by a
// breadth-first walk.
std::vector<Reach> reach_of(const DebtGraph& graph) {
  const std::size_t firms = graph.firm_count();
  // The debts by creditor: who owes each firm.
  std::vector<std::uint32_t> begin(firms + 1, 0);
  for (std::uint32_t d = 0; d < firms; ++d)
    for (std::uint32_t e = graph.begin(FirmId{d}); e != graph.end(FirmId{d}); ++e)
      ++begin[graph.edge(e).creditor.index + 1];
  for (std::size_t f = 0; f < firms; ++f) begin[f + 1] += begin[f];
  std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
  std::vector<std::pair<std::uint32_t, ledger::amount>> owed_by(begin.back());
  for (std::uint32_t d = 0; d < firms; ++d)
    for (std::uint32_t e = graph.begin(FirmId{d}); e != graph.end(FirmId{d}); ++e)
      owed_by[fill[graph.edge(e).creditor.index]++] = {d, graph.edge(e).sum};
  std::vector<Reach> reach(firms);
  std::vector<std::uint32_t> level;
  std::priority_queue<std::pair<std::int32_t, std::uint32_t>> widest;
  for (std::uint32_t f = 0; f < firms; ++f) {
    if (!graph.owes_nothing(FirmId{f})) continue;
    reach[f] = Reach{std::numeric_limits<std::int32_t>::max(), 0};
    level.push_back(f);
    widest.emplace(reach[f].widest, f);
  }
  for (std::size_t i = 0; i < level.size(); ++i)
    for (std::uint32_t k = begin[level[i]]; k != begin[level[i] + 1]; ++k)
      if (!reach[owed_by[k].first].reaches()) {
        reach[owed_by[k].first].debts = reach[level[i]].debts + 1;
        level.push_back(owed_by[k].first);
      }
  while (!widest.empty()) {
    const auto [width, f] = widest.top();
    widest.pop();
    if (width != reach[f].widest) continue;  // a wider way was found since
    for (std::uint32_t k = begin[f]; k != begin[f + 1]; ++k) {
      const std::int32_t through = std::min<std::int32_t>(width, owed_by[k].second);
      if (through > reach[owed_by[k].first].widest) {
        reach[owed_by[k].first].widest = through;
        widest.emplace(through, owed_by[k].first);
      }
    }
  }
  return reach;
}

class BestFirst {
 public:
  BestFirst(const DebtGraph& graph, const ledger::FirmNames& names, const BestChainBounds& bounds)
      : graph_(graph),
        bounds_(bounds),
        reach_(reach_of(graph)),
        rank_(names.size()),
        on_path_(graph.firm_count(), 0) {
    // Names compared once, here: the queue compares their ranks.
    std::vector<std::uint32_t> by_name(names.size());
    std::iota(by_name.begin(), by_name.end(), 0U);
    std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) {
      return names.text(FirmId{a}) < names.text(FirmId{b});  // char_traits: unsigned bytes
    });
    for (std::uint32_t r = 0; r < by_name.size(); ++r) rank_[by_name[r]] = r;
  }

  SearchTotals run(FirmId start, ledger::amount limit, const ChainVisit& visit,
                   const SearchCheck& check) {
    SearchTotals totals;
    if (bounds_.wanted == 0 || bounds_.most_firms < 2) return totals;
    add(kNoParent, start, limit);
    std::vector<FirmId> path;
    std::uint32_t steps = 0;
    std::size_t taken = 0;
    while (!queue_.empty()) {
      if ((++steps & 0xFFF) == 0 && check) check(taken);
      std::pop_heap(queue_.begin(), queue_.end(), Later{this});
      const Waiting next = queue_.back();
      queue_.pop_back();
      ++taken;
      if (!next.complete) {
        extend(next);
        continue;
      }
      path_of(next.node, path);
      ++totals.chains;
      totals.names += path.size();
      if (!visit(path, next.bottleneck) || totals.chains == bounds_.wanted) break;
    }
    return totals;
  }

 private:
  // The queue's order, as std::push_heap wants it: whether `a` comes out
  // after `b`.
  struct Later {
    const BestFirst* search;
    bool operator()(const Waiting& a, const Waiting& b) const { return search->before(b, a); }
  };

  bool before(const Waiting& a, const Waiting& b) const {
    if (a.value != b.value) return a.value > b.value;
    if (a.firms != b.firms) return a.firms < b.firms;
    // A partial path out first: the chains through it may tie with b.
    if (a.complete != b.complete) return !a.complete;
    if (!a.complete) return a.node < b.node;
    // Equal in length: name by name from the front.
    for (std::uint32_t x = a.node, y = b.node; x != y; x = nodes_[x].parent, y = nodes_[y].parent) {
      const std::uint32_t rx = rank_[nodes_[x].firm.index];
      const std::uint32_t ry = rank_[nodes_[y].firm.index];
      if (rx != ry) return rx < ry;
    }
    return false;
  }

  // Every path one debt longer than `partial`, into the queue.
  void extend(const Waiting& partial) {
    const PathNode at = nodes_[partial.node];
    for (std::uint32_t n = partial.node; n != kNoParent; n = nodes_[n].parent)
      on_path_[nodes_[n].firm.index] = 1;
    for (std::uint32_t e = graph_.begin(at.firm); e != graph_.end(at.firm); ++e) {
      const Edge& debt = graph_.edge(e);
      if (on_path_[debt.creditor.index] == 0)
        add(partial.node, debt.creditor, chain_min(partial.bottleneck, debt.sum));
    }
    for (std::uint32_t n = partial.node; n != kNoParent; n = nodes_[n].parent)
      on_path_[nodes_[n].firm.index] = 0;
  }

  // The path `parent` then `firm`, queued unless it can lead to no chain
  // within the bounds.
  void add(std::uint32_t parent, FirmId firm, ledger::amount bottleneck) {
    const std::uint32_t firms = parent == kNoParent ? 1 : nodes_[parent].firms + 1;
    const bool complete = parent != kNoParent && graph_.owes_nothing(firm);
    const Reach& reach = reach_[firm.index];
    // The start may owe nothing itself: no chain then.
    if (!reach.reaches() || (parent == kNoParent && reach.debts == 0)) return;
    const std::uint32_t fewest = firms + reach.debts;
    if (fewest > bounds_.most_firms) return;
    const auto value =
        static_cast<ledger::amount>(std::min<std::int32_t>(bottleneck, reach.widest));
    make_room();
    nodes_.push_back(PathNode{parent, firm, firms});
    queue_.push_back(Waiting{value, bottleneck, complete, fewest,
                             static_cast<std::uint32_t>(nodes_.size() - 1)});
    std::push_heap(queue_.begin(), queue_.end(), Later{this});
  }

  // Past the bound or the range of node ids: 1007, as the chain table.
  void make_room() {
    if (nodes_.size() >= kNoParent) zachet::throw_run_time_error(zachet::errors::kLastingMemory);
    std::size_t more = 0;
    if (nodes_.full()) more += decltype(nodes_)::kBlockBytes;
    if (queue_.size() == queue_.capacity())
      more += std::max<std::size_t>(queue_.capacity(), 1024) * sizeof(Waiting);
    if (more == 0) return;
    const std::size_t held = nodes_.memory_bytes() + queue_.capacity() * sizeof(Waiting);
    if (more > bounds_.memory_bound || held > bounds_.memory_bound - more)
      zachet::throw_run_time_error(zachet::errors::kLastingMemory);
    if (queue_.size() == queue_.capacity())
      queue_.reserve(queue_.capacity() + std::max<std::size_t>(queue_.capacity(), 1024));
  }

  // From the start to the node's firm.
  void path_of(std::uint32_t node, std::vector<FirmId>& path) const {
    path.clear();
    for (std::uint32_t n = node; n != kNoParent; n = nodes_[n].parent)
      path.push_back(nodes_[n].firm);
    std::reverse(path.begin(), path.end());
  }

  const DebtGraph& graph_;
  const BestChainBounds& bounds_;
  std::vector<Reach> reach_;         // of each firm
  std::vector<std::uint32_t> rank_;  // of each firm's name among all
  std::vector<std::uint8_t> on_path_;
  ChunkedVector<PathNode, 12> nodes_;  // small blocks: most searches are short
  std::vector<Waiting> queue_;         // a heap by Later
};

}  // namespace

SearchTotals for_each_best_chain(const ledger::DebtLedger& ledger, const ledger::FirmNames& names,
                                 ledger::FirmId start, ledger::amount limit,
                                 const BestChainBounds& bounds, const ChainVisit& visit,
                                 const SearchCheck& check) {
  if (start.index >= names.size()) return {};
  try {
    const DebtGraph graph(ledger, names.size());
    BestFirst search(graph, names, bounds);
    return search.run(start, limit, visit, check);
  } catch (const std::bad_alloc&) {
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  }
}

}  // namespace zachet::offset
