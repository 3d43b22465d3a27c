/*
 * Builds a DebtGraph from the ledger and walks it depth first from one debtor; each chain the walk
 * completes is recorded in a table, counted, or passed to a visitor or a sink. The walk's first
 * template flag picks the order of creditors: false for the order the table records, true for its
 * reverse, the listing order. Given several threads, a parallel version is tried first, and the
 * walk on the calling thread runs only if that one returns no totals.
 */
#include "offset/chain_search.h"

#include <limits>
#include <new>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "offset/debt_graph.h"
#include "offset/listing_sink.h"
#include "offset/parallel_listing.h"
#include "offset/parallel_search.h"
#include "offset/search_walk.h"

namespace zachet::offset {

namespace {

// A search's check on the thread that searches.
auto polling(const SearchCheck& check) {
  return [&check](std::size_t chains) {
    // An empty std::function throws when called, and `check` may be left out by callers.
    if (check) check(chains);
  };
}

SearchTotals record_chains(const DebtGraph& graph, ledger::FirmId start, ledger::amount limit,
                           ChainTable& chains, const SearchCheck& check) {
  WalkPath path(graph.firm_count());
  path.push(fresh_frame<false>(graph, start, limit));
  return walk<false>(graph, path, 0, polling(check), [&](std::vector<Frame>& frames) {
    // Only frames added since the last chain need nodes; those before them keep theirs, so chains
    // with a common start share storage. When 1, 4 follows 1, 2, 3, only 4 is extended, on the
    // node of 1.
    for (std::size_t i = first_new_frame(frames); i < frames.size(); ++i) {
      const std::optional<ChainId> rest =
          i == 0 ? std::nullopt : std::optional<ChainId>(ChainId{frames[i - 1].node});
      store_node(frames[i], chains.extend(rest, frames[i].firm).node);
    }
    // The last frame's node stands for the whole chain, since each node links back to the one
    // before.
    chains.record_chain(ChainId{frames.back().node}, frames.back().minimum);
    return true;
  });
}

SearchTotals visit_chains(const DebtGraph& graph, ledger::FirmId start, ledger::amount limit,
                          const ChainVisit& visit, const SearchCheck& check,
                          std::size_t most_firms) {
  std::vector<ledger::FirmId> names;  // the path's firms, up to its first new frame
  WalkPath path(graph.firm_count());
  path.push(fresh_frame<true>(graph, start, limit));
  const auto on_chain = [&](std::vector<Frame>& frames) {
    // The span points into `names`, which the next chain rewrites, so a visitor that keeps the
    // path must copy it.
    keep_path_names(frames, names);
    return visit(std::span<const ledger::FirmId>(names), frames.back().minimum);
  };
  if (most_firms == std::numeric_limits<std::size_t>::max())
    return walk<true>(graph, path, 0, polling(check), on_chain);
  return walk<true, true>(graph, path, 0, polling(check), on_chain, most_firms);
}

// The listing on the calling thread alone, as one part.
SearchTotals list_alone(const DebtGraph& graph, ledger::FirmId start, ledger::amount limit,
                        ChainSink& sink) {
  std::vector<ledger::FirmId> names;  // the path's firms, up to its first new frame
  WalkPath path(graph.firm_count());
  path.push(fresh_frame<true>(graph, start, limit));
  // The whole listing is part 0 of 1, opened before the first chain can arrive; a throw from the
  // sink skips end_part().
  sink.begin_part(0, 1);
  const SearchTotals totals = walk<true>(
      graph, path, 0, [&](std::size_t chains) { sink.poll(chains); },
      [&](std::vector<Frame>& frames) {
        keep_path_names(frames, names);
        // Alone, the sink never asks to wait: nothing else would make room.
        sink.chain(std::span<const ledger::FirmId>(names), frames.back().minimum);
        return true;
      });
  sink.end_part();
  return totals;
}

}  // namespace

SearchTotals find_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, ChainTable& chains,
                         const SearchCheck& check, std::size_t threads) {
  // A start outside the graph has no debts to look up, so the search ends with zero totals before
  // anything is built.
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count, threads);
    if (threads > 1)
      if (const auto totals =
              record_chains_in_parallel(graph, start, limit, chains, check, threads))
        return *totals;
    return record_chains(graph, start, limit, chains, check);
  } catch (const std::bad_alloc&) {
    // Covers the graph, the path and the table alike; chains recorded before memory ran out are
    // not taken back here.
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  }
}

SearchTotals count_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                          ledger::FirmId start, ledger::amount limit, std::size_t threads,
                          const SearchCheck& check) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count, threads);
    if (threads > 1)
      if (const auto totals = count_chains_in_parallel(graph, start, limit, check, threads))
        return *totals;
    WalkPath path(graph.firm_count());
    path.push(fresh_frame<false>(graph, start, limit));
    // The walk keeps the totals itself, so the callback only says to go on, and no node is stored.
    return walk<false>(graph, path, 0, polling(check), [](std::vector<Frame>&) { return true; });
  } catch (const std::bad_alloc&) {
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  }
}

SearchTotals for_each_chain_in_listing_order(const ledger::DebtLedger& ledger,
                                             std::size_t firm_count, ledger::FirmId start,
                                             ledger::amount limit, const ChainVisit& visit,
                                             const SearchCheck& check, std::size_t most_firms) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count);
    return visit_chains(graph, start, limit, visit, check, most_firms);
  } catch (const std::bad_alloc&) {
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  }
}

SearchTotals list_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, std::size_t threads,
                         ListingSink& sink) {
  if (start.index >= firm_count) return {};
  try {
    const DebtGraph graph(ledger, firm_count, threads);
    if (threads > 1)
      if (const auto totals = list_chains_in_parallel(graph, start, limit, threads, sink))
        return *totals;
    // Runs after an empty parallel result too, so that attempt must not have handed the sink any
    // chains.
    return list_alone(graph, start, limit, sink.alone());
  } catch (const std::bad_alloc&) {
    zachet::throw_run_time_error(zachet::errors::kLastingMemory);
  }
}

}  // namespace zachet::offset
