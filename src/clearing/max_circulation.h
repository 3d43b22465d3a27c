#pragma once

#include <cstddef>
#include <cstdint>

namespace zachet::clearing {

// A flow network of one strongly connected set of firms, in plain arrays so
// that the solver's library stays inside its own translation unit. Arc `a`
// runs from tails[a] to heads[a] (nodes 0..node_count-1, no loops), with
// capacity capacities[a] > 0; arcs are sorted by tail.
struct CirculationNetwork {
  std::uint32_t node_count = 0;
  std::size_t arc_count = 0;
  const std::uint32_t* tails = nullptr;
  const std::uint32_t* heads = nullptr;
  const std::int32_t* capacities = nullptr;
};

// Writes to flows[a] the flow on every arc of a circulation whose total flow
// over all arcs is as large as it can be, and returns that total. The same
// network gives the same flows on every run. Throws std::invalid_argument
// when the arcs are out of order or reach past the nodes.
std::int64_t solve_max_circulation(const CirculationNetwork& network, std::int32_t* flows);

}  // namespace zachet::clearing
