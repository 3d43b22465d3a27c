#pragma once

#include <cstdint>
#include <vector>

namespace zachet::clearing {

// A directed graph as adjacency arrays: node v's arcs run to
// targets[first_out[v]] .. targets[first_out[v + 1] - 1].
struct Adjacency {
  std::vector<std::uint32_t> first_out;  // node_count + 1 entries
  std::vector<std::uint32_t> targets;
};

struct StrongComponents {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> of_node;  // every node's component, 0..count-1
};

// The strongly connected components, by Tarjan's algorithm with an explicit
// stack, so that a path of a million firms needs no deep recursion. A
// component is numbered before every component that reaches it.
StrongComponents strong_components(const Adjacency& graph);

}  // namespace zachet::clearing
