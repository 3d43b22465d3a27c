#pragma once

#include <cstddef>
#include <limits>

#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "offset/chain_search.h"
#include "offset/chain_table.h"

namespace zachet::offset {

// What bounds a search for the best chains.
struct BestChainBounds {
  std::size_t wanted = 10;                                           // chains, at most
  std::size_t most_firms = std::numeric_limits<std::size_t>::max();  // per chain
  std::size_t memory_bound = ChainTable::kNoBound;                   // bytes
};

// The chains of find_chains (the same rules: each firm's first debt to a
// creditor, a firm at most once, ending at a firm that owes nothing), the
// largest sum first; among equal sums the one of fewer firms, then by the
// names from the firm that owes nothing as unsigned CP866 bytes, a prefix
// first. Each is handed to `visit` as soon as no other chain can come
// before it, until `bounds.wanted` have been or `visit` returns false.
//
// Best first over partial paths, never the whole listing: see "The best
// chains" in ARCHITECTURE.md. The paths held are bounded by
// `bounds.memory_bound` (1007 past it, or when memory runs out); `check` is
// called every few thousand paths with the number of paths taken so far,
// and a throw from it ends the search. Totals over the chains visited.
SearchTotals for_each_best_chain(const ledger::DebtLedger& ledger, const ledger::FirmNames& names,
                                 ledger::FirmId start, ledger::amount limit,
                                 const BestChainBounds& bounds, const ChainVisit& visit,
                                 const SearchCheck& check = {});

}  // namespace zachet::offset
