#include "offset/parallel_search.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "offset/chain_table_part.h"
#include "offset/search_split.h"
#include "offset/search_walk.h"
#include "offset/search_workers.h"

namespace zachet::offset {

namespace {

// Enough subtrees for each thread to find another while the largest run.
constexpr std::size_t kSubtreesPerThread = 16;

// More threads than this could never each have a subtree.
constexpr std::size_t kMostThreads = std::size_t{1} << 16;

// How often the check is called while the parts are put in order.
constexpr std::size_t kChainsPerJoinCheck = std::size_t{1} << 16;

// Chains a worker has found so far, for the check; a cache line each.
struct alignas(64) FoundSoFar {
  std::atomic<std::size_t> chains{0};
};

std::size_t wanted_subtrees(std::size_t threads) {
  return std::min(threads, kMostThreads) * kSubtreesPerThread;
}

void add(SearchTotals& sum, const SearchTotals& more) {
  sum.chains += more.chains;
  sum.names += more.names;
}

// The chains the split met on its way.
SearchTotals split_totals(const SearchSplit& split) {
  SearchTotals totals;
  for (const SearchSplit::Item& item : split.items)
    if (!item.subtree) add(totals, {1, split.chain_names(item)});
  return totals;
}

// Searches every subtree of the split on the workers, the shallowest first:
// search(worker, rank, path, floor, poll) walks the subtree of that rank
// in split.subtrees, whose root is the path's top frame, above `floor`
// frames of its ancestors, and returns its totals. `nodes` gives the path's
// frames their table nodes, or is empty. False when no thread would start.
template <class Search>
bool search_subtrees(const DebtGraph& graph, const SearchSplit& split,
                     const std::vector<std::uint32_t>& nodes, std::size_t threads,
                     const SearchCheck& check, Search&& search) {
  const std::size_t split_chains = split_totals(split).chains;
  std::atomic<std::size_t> next{0};
  std::vector<FoundSoFar> found(threads);
  const WorkerBody work = [&](std::size_t worker, const std::atomic<bool>& stopping) {
    WalkPath path(graph.firm_count());
    std::vector<std::uint32_t> line;  // the subtree's root, then its ancestors
    std::size_t done = 0;             // chains of this worker's earlier subtrees
    for (std::size_t rank; (rank = next.fetch_add(1)) < split.subtrees.size();) {
      push_subtree_path<false>(graph, split, split.items[split.subtrees[rank]].node, path, line,
                               nodes);
      const auto poll = [&](std::size_t chains) {
        found[worker].chains.store(done + chains, std::memory_order_relaxed);
        if (stopping.load(std::memory_order_relaxed)) throw WorkersStopped{};
      };
      done += search(worker, rank, path, line.size() - 1, poll).chains;
      path.clear();
    }
  };
  return run_workers(threads, work, [&] {
    if (!check) return;
    std::size_t so_far = split_chains;
    for (const FoundSoFar& f : found) so_far += f.chains.load(std::memory_order_relaxed);
    check(so_far);
  });
}

// A table node for each tree node the split's items lie on, made before the
// workers start: the subtrees' chains share them.
std::vector<std::uint32_t> make_nodes(const SearchSplit& split, ChainTable& chains) {
  std::vector<std::uint32_t> nodes(split.tree.size(), kNoTableNode);
  std::vector<std::uint32_t> line;
  for (const SearchSplit::Item& item : split.items) {
    line.clear();
    for (std::uint32_t n = item.node; n != SearchSplit::kNoParent && nodes[n] == kNoTableNode;
         n = split.tree[n].parent)
      line.push_back(n);
    // std::views::reverse fails to compile under clang 14 with libstdc++ 12.
    for (auto n = line.rbegin(); n != line.rend(); ++n) {  // NOLINT(modernize-loop-convert)
      const std::uint32_t parent = split.tree[*n].parent;
      const std::optional<ChainId> rest = parent == SearchSplit::kNoParent
                                              ? std::nullopt
                                              : std::optional<ChainId>(ChainId{nodes[parent]});
      nodes[*n] = chains.extend(rest, split.tree[*n].firm).node;
    }
  }
  return nodes;
}

}  // namespace

std::optional<SearchTotals> record_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                      ledger::amount limit, ChainTable& chains,
                                                      const SearchCheck& check,
                                                      std::size_t threads) {
  const SearchSplit split = split_search(graph, start, limit, wanted_subtrees(threads));
  if (split.subtrees.size() == 1) return std::nullopt;
  threads = std::min(threads, split.subtrees.size());
  const std::vector<std::uint32_t> nodes = make_nodes(split, chains);
  std::mutex table_lock;
  // A cache line or more each: they are written all the time.
  struct alignas(64) WorkerPart {
    WorkerPart(ChainTable& table, std::mutex& lock) : part(table, lock) {}
    ChainTable::Part part;
  };
  std::deque<WorkerPart> parts;
  for (std::size_t w = 0; w < threads; ++w) parts.emplace_back(chains, table_lock);
  // Where each subtree's entries are: whose part, and which of its entries.
  struct Entries {
    std::size_t worker = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    SearchTotals totals;
  };
  std::vector<Entries> found(split.subtrees.size());
  if (!split.subtrees.empty()) {
    const bool ran = search_subtrees(
        graph, split, nodes, threads, check,
        [&](std::size_t worker, std::size_t rank, WalkPath& path, std::size_t floor,
            const auto& poll) {
          ChainTable::Part& part = parts[worker].part;
          const std::size_t begin = part.entry_count();
          const SearchTotals met =
              walk<false>(graph, path, floor, poll, [&](std::vector<Frame>& frames) {
                for (std::size_t i = first_new_frame(frames); i < frames.size(); ++i)
                  store_node(frames[i],
                             part.extend(ChainId{frames[i - 1].node}, frames[i].firm).node);
                part.record_last(frames.back().minimum);
                return true;
              });
          found[rank] = {worker, begin, part.entry_count(), met};
          return met;
        });
    if (!ran) return std::nullopt;
  }
  // Each subtree's chains where a single search would have met them; the
  // subtrees were searched in this order, so each part's entries are handed
  // over in the order they were recorded.
  SearchTotals totals;
  std::size_t next_check = kChainsPerJoinCheck;
  std::size_t rank = 0;
  for (const SearchSplit::Item& item : split.items) {
    if (item.subtree) {
      const Entries& at = found[rank++];
      parts[at.worker].part.hand_over(at.begin, at.end);
      add(totals, at.totals);
    } else {
      chains.record_chain(ChainId{nodes[item.node]}, split.tree[item.node].minimum);
      add(totals, {1, split.chain_names(item)});
    }
    if (totals.chains >= next_check && check) {
      check(totals.chains);
      next_check = totals.chains + kChainsPerJoinCheck;
    }
  }
  return totals;
}

std::optional<SearchTotals> count_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                     ledger::amount limit, const SearchCheck& check,
                                                     std::size_t threads) {
  const SearchSplit split = split_search(graph, start, limit, wanted_subtrees(threads));
  if (split.subtrees.size() == 1) return std::nullopt;
  threads = std::min(threads, split.subtrees.size());
  std::vector<SearchTotals> found(split.subtrees.size());
  if (!split.subtrees.empty()) {
    const bool ran = search_subtrees(
        graph, split, {}, threads, check,
        [&](std::size_t, std::size_t rank, WalkPath& path, std::size_t floor, const auto& poll) {
          found[rank] =
              walk<false>(graph, path, floor, poll, [](std::vector<Frame>&) { return true; });
          return found[rank];
        });
    if (!ran) return std::nullopt;
  }
  SearchTotals totals = split_totals(split);
  for (const SearchTotals& more : found) add(totals, more);
  return totals;
}

}  // namespace zachet::offset
