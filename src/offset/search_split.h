#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "offset/debt_graph.h"
#include "offset/search_walk.h"

namespace zachet::offset {

// The top of a search tree, cut into subtrees that can be searched apart:
// the tree is expanded level by level from the start until there are enough
// subtrees. The chains met on the way and the subtrees come in the order a
// single search meets them, so the subtrees' chains, put in their places,
// give that search's order.
struct SearchSplit {
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFF;
  // The firms of the expanded top; node 0 is the start.
  struct Node {
    ledger::FirmId firm;
    std::uint32_t parent;
    std::uint32_t depth;  // the start's is 0
    ledger::amount minimum;
  };
  // A chain that ends at `node`, or the subtree that `node` is the root of.
  struct Item {
    std::uint32_t node;
    bool subtree;
  };

  std::vector<Node> tree;
  std::vector<Item> items;
  // The subtree items' places in `items`, in order.
  std::vector<std::uint32_t> subtrees;

  // Names counted the way the search counts them: the chain's length.
  std::size_t chain_names(const Item& item) const { return tree[item.node].depth + 1; }
};

// Expands until `wanted` subtrees or more, or until the tree ends, grows past
// a few tens of thousands of nodes or gets deeper than a few tens of levels.
SearchSplit split_search(const DebtGraph& graph, ledger::FirmId start, ledger::amount limit,
                         std::size_t wanted);

// In a vector of table nodes by tree node: none made for that tree node.
constexpr std::uint32_t kNoTableNode = 0xFFFFFFFF;

// Puts on `path` the frames from the start down to `root`, a node of the
// split's tree. Only the root has debts left to follow, so a walk above
// line.size() - 1 frames searches its subtree alone. `line` gets the tree's
// nodes, the root first; `nodes`, unless empty, gives each frame its node in
// the chain table, which makes it stored.
template <bool kListingOrder>
void push_subtree_path(const DebtGraph& graph, const SearchSplit& split, std::uint32_t root,
                       WalkPath& path, std::vector<std::uint32_t>& line,
                       const std::vector<std::uint32_t>& nodes = {}) {
  line.clear();
  for (std::uint32_t n = root; n != SearchSplit::kNoParent; n = split.tree[n].parent)
    line.push_back(n);
  // std::views::reverse fails to compile under clang 14 with libstdc++ 12.
  for (auto a = line.rbegin(); a != line.rend(); ++a) {  // NOLINT(modernize-loop-convert)
    const SearchSplit::Node& at = split.tree[*a];
    Frame frame = *a == root ? fresh_frame<kListingOrder>(graph, at.firm, at.minimum)
                             : Frame{at.firm, 0, 0, at.minimum, false, 0};
    if (!nodes.empty() && nodes[*a] != kNoTableNode) store_node(frame, nodes[*a]);
    path.push(frame);
  }
}

}  // namespace zachet::offset
