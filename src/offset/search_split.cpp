/*
 * Expands the search tree breadth first, putting an open item's children in its place so that the
 * items keep the depth-first order. Nodes link to their parents alone, which is enough to test a
 * path for repeats. Expansion stops between levels once there are enough subtrees, or within a
 * level when the node limit is near.
 */
#include "offset/search_split.h"

#include <algorithm>

#include "offset/chain_search.h"

namespace zachet::offset {

namespace {

// Enough for any balance between threads; it keeps the split itself cheap.
constexpr std::size_t kMostNodes = std::size_t{1} << 16;
constexpr std::uint32_t kMostLevels = 40;

bool on_path_to(const SearchSplit& split, std::uint32_t node, ledger::FirmId firm) {
  for (; node != SearchSplit::kNoParent; node = split.tree[node].parent)
    if (split.tree[node].firm == firm) return true;
  return false;
}

std::size_t subtree_count(const std::vector<SearchSplit::Item>& items) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const auto& item) { return item.subtree; }));
}

}  // namespace

SearchSplit split_search(const DebtGraph& graph, ledger::FirmId start, ledger::amount limit,
                         std::size_t wanted) {
  SearchSplit split;
  split.tree.push_back({start, SearchSplit::kNoParent, 0, limit});
  // A start without debts leaves no items, as one firm alone is no chain.
  if (!graph.owes_nothing(start)) split.items.push_back({0, true});
  std::vector<SearchSplit::Item> next;
  bool full = false;
  for (std::uint32_t level = 0; level < kMostLevels && !full; ++level) {
    const std::size_t subtrees = subtree_count(split.items);
    if (subtrees == 0 || subtrees >= wanted) break;
    next.clear();
    for (const SearchSplit::Item& item : split.items) {
      // A copy, since push_back on the tree below may move its nodes.
      const SearchSplit::Node at = split.tree[item.node];
      const std::size_t debts = graph.end(at.firm) - graph.begin(at.firm);
      // Once full, this item and the rest of the level are carried over unexpanded, so no part of
      // the tree is lost.
      full = full || split.tree.size() + debts > kMostNodes;
      if (!item.subtree || full) {
        next.push_back(item);
        continue;
      }
      for (std::uint32_t e = graph.begin(at.firm); e != graph.end(at.firm); ++e) {
        const Edge& debt = graph.edge(e);
        // When all its creditors are on the path, the item vanishes: it still owes, so it ends no
        // chain.
        if (on_path_to(split, item.node, debt.creditor)) continue;
        const auto child = static_cast<std::uint32_t>(split.tree.size());
        split.tree.push_back(
            {debt.creditor, item.node, at.depth + 1, chain_min(at.minimum, debt.sum)});
        next.push_back({child, !graph.owes_nothing(debt.creditor)});
      }
    }
    split.items.swap(next);
  }
  for (std::uint32_t i = 0; i < split.items.size(); ++i)
    if (split.items[i].subtree) split.subtrees.push_back(i);
  return split;
}

}  // namespace zachet::offset
