#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "clearing/clearing.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::testing {

// Whether the arcs to each firm's parent run round a cycle: in a
// label-correcting search, such a cycle always has a negative cost.
inline bool parents_run_round(const std::vector<std::uint32_t>& parent) {
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  enum : char { kUnseen, kOnWalk, kDone };
  std::vector<char> state(parent.size(), kUnseen);
  for (std::uint32_t start = 0; start < parent.size(); ++start) {
    std::uint32_t v = start;
    while (v != kNone && state[v] == kUnseen) {
      state[v] = kOnWalk;
      v = parent[v];
    }
    if (v != kNone && state[v] == kOnWalk) return true;
    for (v = start; v != kNone && state[v] == kOnWalk; v = parent[v]) state[v] = kDone;
  }
  return false;
}

// Whether a clearing could cancel more: a circulation carries the most
// exactly when its residual graph (cost -1 along a debt that can give more,
// +1 against one that gave some) has no cycle of negative cost. Bellman-Ford
// from every firm at once, with a queue; after every so many relaxations the
// parents are searched for a cycle, which finds a negative cycle long before
// a path of as many arcs as there are firms would. Written apart from the
// solver, so that it checks the solver rather than repeats it.
inline bool residual_has_negative_cycle(const ledger::FirmNames& names,
                                        const ledger::DebtLedger& ledger,
                                        const clearing::Clearing& clearing) {
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  const std::size_t firms = names.size();
  struct Residual {
    std::uint32_t to;
    int cost;
  };
  std::vector<std::vector<Residual>> out(firms);
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (debt.sum <= 0 || debt.debtor == debt.creditor) return true;
    if (cancelled < debt.sum) out[debt.debtor.index].push_back({debt.creditor.index, -1});
    if (cancelled > 0) out[debt.creditor.index].push_back({debt.debtor.index, +1});
    return true;
  });
  std::vector<std::int64_t> distance(firms, 0);
  std::vector<std::uint32_t> parent(firms, kNone);
  std::vector<bool> queued(firms, true);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t firm = 0; firm < firms; ++firm) queue.push_back(firm);
  std::size_t relaxations = 0;
  while (!queue.empty()) {
    const std::uint32_t from = queue.front();
    queue.pop_front();
    queued[from] = false;
    for (const Residual& arc : out[from]) {
      if (distance[from] + arc.cost >= distance[arc.to]) continue;
      distance[arc.to] = distance[from] + arc.cost;
      parent[arc.to] = from;
      if (++relaxations % firms == 0 && parents_run_round(parent)) return true;
      if (!queued[arc.to]) {
        queued[arc.to] = true;
        queue.push_back(arc.to);
      }
    }
  }
  return false;
}

}  // namespace zachet::testing
