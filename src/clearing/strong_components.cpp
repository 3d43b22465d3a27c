/*
 * Numbers the strongly connected components in one depth-first pass: `calls` stands in for the
 * call stack, `open` keeps visited nodes still without a component, and a node whose `low` ends
 * equal to its `order` closes one.
 */
#include "clearing/strong_components.h"

#include <algorithm>

namespace zachet::clearing {

StrongComponents strong_components(const Adjacency& graph) {
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  const auto node_count = static_cast<std::uint32_t>(graph.first_out.size() - 1);
  StrongComponents result;
  result.of_node.assign(node_count, kNone);
  std::vector<std::uint32_t> order(node_count, kNone);  // visiting order
  std::vector<std::uint32_t> low(node_count, 0);
  std::vector<std::uint32_t> open;  // visited nodes not yet in a component
  struct Frame {
    std::uint32_t node;
    std::uint32_t next_arc;
  };
  std::vector<Frame> calls;
  std::uint32_t visited = 0;

  const auto visit = [&](std::uint32_t v) {
    order[v] = low[v] = visited++;
    open.push_back(v);
    calls.push_back({v, graph.first_out[v]});
  };
  for (std::uint32_t root = 0; root < node_count; ++root) {
    if (order[root] != kNone) continue;
    visit(root);
    while (!calls.empty()) {
      Frame& frame = calls.back();
      const std::uint32_t v = frame.node;
      if (frame.next_arc < graph.first_out[v + 1]) {
        const std::uint32_t w = graph.targets[frame.next_arc++];
        // An arc into a finished component is ignored, since that component cannot reach back to
        // v; only nodes still open may lower `low`.
        if (order[w] == kNone)
          visit(w);  // invalidates `frame`
        else if (result.of_node[w] == kNone)
          low[v] = std::min(low[v], order[w]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[v]);
      // With arcs 0-1, 1-0 and 1-2, node 2 closes first as component 0; node 1 has low 0 against
      // order 1, so it stays open until node 0 takes both as component 1.
      if (low[v] != order[v]) continue;
      std::uint32_t w;
      do {
        w = open.back();
        open.pop_back();
        result.of_node[w] = result.count;
      } while (w != v);
      ++result.count;
    }
  }
  return result;
}

}  // namespace zachet::clearing
