// The only file that sees LEMON: 1.3.1's maps use allocator members that
// C++20 removed, so this file alone is compiled as C++17.
#include "clearing/max_circulation.h"

#include <lemon/cost_scaling.h>
#include <lemon/static_graph.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace zachet::clearing {

namespace {

using Graph = lemon::StaticDigraph;

// An arc map over one of the network's arrays (arc ids are array positions).
template <class V, class Stored>
struct ArrayArcMap {
  using Key = Graph::Arc;
  using Value = V;
  const Stored* values;
  Value operator[](const Key& arc) const { return static_cast<Value>(values[Graph::id(arc)]); }
};

// Every unit of flow earns one: the cheapest circulation carries the most.
struct MinusOne {
  using Key = Graph::Arc;
  using Value = int;
  Value operator[](const Key&) const { return -1; }
};

}  // namespace

std::int64_t solve_max_circulation(const CirculationNetwork& network, std::int32_t* flows) {
  if (network.arc_count == 0) return 0;
  std::vector<std::pair<int, int>> arcs(network.arc_count);
  for (std::size_t a = 0; a < network.arc_count; ++a) {
    // The graph is built from the list as it stands: out of order, it would be wrong.
    if (network.tails[a] >= network.node_count || network.heads[a] >= network.node_count ||
        (a > 0 && network.tails[a] < network.tails[a - 1]))
      throw std::invalid_argument("arcs must be sorted by tail, between the network's nodes");
    arcs[a] = {static_cast<int>(network.tails[a]), static_cast<int>(network.heads[a])};
  }
  Graph graph;
  graph.build(static_cast<int>(network.node_count), arcs.begin(), arcs.end());
  arcs = {};

  // A node's excess can reach the sum of its arcs' capacities: 64-bit flows.
  using Solver = lemon::CostScaling<Graph, long long, int>;
  Solver solver(graph);
  solver.upperMap(ArrayArcMap<long long, std::int32_t>{network.capacities}).costMap(MinusOne{});
  // Measured on trade-credit ledgers of 1,000,000 debts, full augmentation
  // with a scaling factor of 8 took about 3.8 s against 5 s for the default.
  if (solver.run(Solver::AUGMENT, 8) != Solver::OPTIMAL)
    throw std::logic_error("a circulation with bounded arcs has an optimum");
  std::int64_t total = 0;
  for (std::size_t a = 0; a < network.arc_count; ++a) {
    const long long flow = solver.flow(Graph::arc(static_cast<int>(a)));
    flows[a] = static_cast<std::int32_t>(flow);
    total += flow;
  }
  return total;
}

}  // namespace zachet::clearing
