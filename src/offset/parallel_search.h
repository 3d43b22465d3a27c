#pragma once

#include <cstddef>
#include <optional>

#include "offset/chain_search.h"
#include "offset/debt_graph.h"

namespace zachet::offset {

// find_chains on `threads` threads, each searching subtrees of the split
// (offset/search_split.h) into its share of the table; the shares are then
// put in the order a single search records, so the table is the same as
// that search's. nullopt, with nothing recorded, when the tree is too small
// to split.
std::optional<SearchTotals> record_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                      ledger::amount limit, ChainTable& chains,
                                                      const SearchCheck& check,
                                                      std::size_t threads);

// The totals of the same search, recording nothing; nullopt when the tree is
// too small to split.
std::optional<SearchTotals> count_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                     ledger::amount limit, const SearchCheck& check,
                                                     std::size_t threads);

}  // namespace zachet::offset
