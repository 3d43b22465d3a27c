/*
 * Works out how much of each debt can be cancelled along cycles. Debts that can take part become
 * arcs from debtor to creditor; sorted by tail they make a graph, whose strong components split
 * the work into independent circulation problems. ComponentSolver takes these one by one and
 * writes each flow back through the ledger position its arc carries, so the cancellations come out
 * in ledger order. Between the stages arcs travel as indices into one array, which must stay
 * unchanged until the last component is solved.
 */
#include "clearing/clearing.h"

#include <optional>

#include "clearing/max_circulation.h"
#include "clearing/strong_components.h"
#include "ledger/counting_sort.h"

namespace zachet::clearing {

namespace {

// A debt taking part, with its place in the ledger.
struct Arc {
  std::uint32_t tail;
  std::uint32_t head;
  std::int32_t capacity;
  // Counted over the whole ledger, not over the arcs, so it indexes Clearing::cancelled directly.
  std::uint32_t position;
};

std::vector<Arc> debts_taking_part(const ledger::DebtLedger& ledger, Clearing& clearing) {
  std::vector<Arc> arcs;
  arcs.reserve(ledger.size());
  std::uint32_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (debt.sum == 0)
      ++clearing.left_out.zero;
    else if (debt.sum < 0)
      ++clearing.left_out.negative;
    else if (debt.debtor == debt.creditor)
      ++clearing.left_out.self;
    else
      arcs.push_back({debt.debtor.index, debt.creditor.index, debt.sum, position});
    // Moves on for debts left out too: sums of 0, 50 and 70 between different firms give two arcs,
    // at positions 1 and 2.
    ++position;
    return true;
  });
  return arcs;
}

// The arcs' positions in `arcs`, sorted by tail (ledger order within a tail),
// and the graph they make.
std::vector<std::uint32_t> sort_by_tail(const std::vector<Arc>& arcs, std::uint32_t firm_count,
                                        Adjacency& graph) {
  // Two rounds over the arcs in the same order: the first counts each tail, the second gives each
  // arc its place. Tails 2, 0, 2 among three firms give sorted = 1, 0, 2 and first_out = 0, 1, 1,
  // 3.
  ledger::CountingSort<std::uint32_t> by_tail(firm_count);
  for (const Arc& arc : arcs) by_tail.count(arc.tail);
  std::vector<std::uint32_t> sorted(by_tail.end_counting());
  graph.targets.resize(arcs.size());
  for (std::uint32_t a = 0; a < arcs.size(); ++a) {
    const std::uint32_t at = by_tail.place(arcs[a].tail);
    sorted[at] = a;
    graph.targets[at] = arcs[a].head;
  }
  graph.first_out = by_tail.take_starts();
  return sorted;
}

std::size_t count_firms(const std::vector<Arc>& arcs, std::uint32_t firm_count) {
  std::vector<bool> seen(firm_count, false);
  std::size_t count = 0;
  for (const Arc& arc : arcs)
    for (const std::uint32_t firm : {arc.tail, arc.head})
      if (!seen[firm]) {
        seen[firm] = true;
        ++count;
      }
  return count;
}

// The arcs inside components, component by component, each in tail order;
// an arc between two components lies on no cycle and is left out.
struct ComponentArcs {
  std::vector<std::uint32_t> first;  // component c: arcs[first[c]..first[c + 1])
  std::vector<std::uint32_t> arcs;
};

ComponentArcs group_by_component(const std::vector<Arc>& arcs,
                                 const std::vector<std::uint32_t>& by_tail,
                                 const StrongComponents& components) {
  const auto component_of = [&](const Arc& arc) -> std::optional<std::uint32_t> {
    const std::uint32_t c = components.of_node[arc.tail];
    if (c != components.of_node[arc.head]) return std::nullopt;
    return c;
  };
  ledger::CountingSort<std::uint32_t> by_component(components.count);
  for (const Arc& arc : arcs)
    if (const auto c = component_of(arc)) by_component.count(*c);
  ComponentArcs grouped;
  grouped.arcs.resize(by_component.end_counting());
  // Walks by_tail, not arcs, since this order becomes the order within each component. The test is
  // the one used for counting, so every place counted is filled.
  for (const std::uint32_t a : by_tail)
    if (const auto c = component_of(arcs[a])) grouped.arcs[by_component.place(*c)] = a;
  grouped.first = by_component.take_starts();
  return grouped;
}

// Solves one component at a time, reusing the network's arrays.
class ComponentSolver {
 public:
  // Keeps a reference to `arcs`, which must outlive the solver; `components` is read only here. If
  // firms 0, 1, 2 lie in components 0, 1, 0, their local numbers are 0, 0, 1 and firms_in_ ends as
  // 2, 1.
  ComponentSolver(const std::vector<Arc>& arcs, const StrongComponents& components,
                  std::uint32_t firm_count)
      : arcs_(arcs), local_(firm_count), firms_in_(components.count, 0) {
    // Each component's firms numbered from 0 in firm order, so that arcs
    // taken in tail order stay sorted by tail.
    for (std::uint32_t v = 0; v < firm_count; ++v) local_[v] = firms_in_[components.of_node[v]]++;
  }

  std::uint32_t firms_in(std::uint32_t component) const { return firms_in_[component]; }

  // Solves the component of these arcs and writes their cancellations.
  std::int64_t solve(std::uint32_t component, const std::uint32_t* arcs, std::size_t count,
                     std::vector<ledger::amount>& cancelled) {
    // Shrinking by resize keeps the room, so once the largest component is solved no later one
    // allocates here.
    tails_.resize(count);
    heads_.resize(count);
    capacities_.resize(count);
    flows_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Arc& arc = arcs_[arcs[i]];
      tails_[i] = local_[arc.tail];
      heads_[i] = local_[arc.head];
      capacities_[i] = arc.capacity;
    }
    const std::int64_t total = solve_max_circulation(
        {firms_in_[component], count, tails_.data(), heads_.data(), capacities_.data()},
        flows_.data());
    for (std::size_t i = 0; i < count; ++i)
      cancelled[arcs_[arcs[i]].position] = static_cast<ledger::amount>(flows_[i]);
    return total;
  }

 private:
  const std::vector<Arc>& arcs_;
  std::vector<std::uint32_t> local_;
  std::vector<std::uint32_t> firms_in_;
  std::vector<std::uint32_t> tails_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::int32_t> capacities_;
  std::vector<std::int32_t> flows_;
};

}  // namespace

Clearing clear_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     const ClearingWatch& watch) {
  Clearing clearing;
  // The zeros are final for debts left out and for arcs between components: solve() writes only
  // the positions of arcs inside one.
  clearing.cancelled.assign(ledger.size(), 0);
  const auto firm_count = static_cast<std::uint32_t>(names.size());
  const std::vector<Arc> arcs = debts_taking_part(ledger, clearing);
  clearing.debts_taking_part = arcs.size();
  clearing.firms_taking_part = count_firms(arcs, firm_count);
  for (const Arc& arc : arcs) clearing.total_debt += arc.capacity;

  ClearingStep step;
  if (watch) watch(step);
  Adjacency graph;
  const std::vector<std::uint32_t> by_tail = sort_by_tail(arcs, firm_count, graph);
  const StrongComponents components = strong_components(graph);
  // The components are known, so the graph's arrays go before the grouping takes memory of its
  // own.
  graph = {};
  const ComponentArcs grouped = group_by_component(arcs, by_tail, components);

  ComponentSolver solver(arcs, components, firm_count);
  step.kind = ClearingStep::Kind::solving;
  step.debts_to_solve = grouped.arcs.size();
  for (std::uint32_t c = 0; c < components.count; ++c) {
    const std::size_t count = grouped.first[c + 1] - grouped.first[c];
    // A firm on no cycle is a component by itself and has no arcs here, as debts of a firm to
    // itself were left out earlier. It is neither solved nor counted.
    if (count == 0) continue;
    if (watch) {
      step.next_debts = count;
      watch(step);
      // Added after the watch is told, so it hears only of finished work: for components of 3 and
      // 5 debts it gets 0 solved with 3 next, then 3 solved with 5 next.
      step.debts_solved += count;
    }
    ++clearing.components;
    // Strictly more, so among components with equally many debts the first one is reported.
    if (count > clearing.largest_component_debts) {
      clearing.largest_component_debts = count;
      clearing.largest_component_firms = solver.firms_in(c);
    }
    clearing.total_cancelled +=
        solver.solve(c, grouped.arcs.data() + grouped.first[c], count, clearing.cancelled);
  }
  return clearing;
}

}  // namespace zachet::clearing
