#pragma once

#include <functional>
#include <limits>
#include <span>

#include "ledger/debt_ledger.h"
#include "offset/chain_table.h"

namespace zachet::offset {

class ListingSink;

// Called on the searching thread now and then during a long search (many
// times a second), with the number of chains found so far; throws to end it.
using SearchCheck = std::function<void(std::size_t chains_found)>;

// Records in `chains` every chain of debts from `start` to a firm that owes
// nothing, with the smallest of `limit` and the debts along it. Depth first,
// debts in ledger order, a firm at most once per chain; each chain is
// recorded at the front, so the chain found last comes first.
//
// Where a firm owes one creditor several times, only its first debt in
// ledger order is followed: the later ones lead to the very same chains,
// all of them already recorded with the first debt's sums. So no name path
// is explored twice and no chain is ever met twice, which is why the search
// needs no lookup in the chain table.
//
// Iterative: the path lives on the heap, so its length is bounded by memory
// alone. Running out of memory stops the run with 1007.
//
// On `threads` threads once the tree is large enough to split, with the very
// same table; the check is then called on the calling thread, which waits,
// and a throw from it ends every thread before it is passed on.
struct SearchTotals {
  std::size_t chains = 0;
  std::size_t names = 0;  // over all recorded chains
};
SearchTotals find_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, ChainTable& chains,
                         const SearchCheck& check, std::size_t threads = 1);

// The totals find_chains returns, without a table: memory for the paths
// only. On `threads` threads as find_chains.
SearchTotals count_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                          ledger::FirmId start, ledger::amount limit, std::size_t threads,
                          const SearchCheck& check = {});

// A chain as the listing meets it: its firms from the starting debtor to the
// firm that owes nothing (the chain's names back to front), and its sum.
// Returns false to end the walk.
using ChainVisit = std::function<bool(std::span<const ledger::FirmId> path, ledger::amount sum)>;

// The chains find_chains records, in the listing's numbering (the chain it
// finds last first), each handed to `visit` as it is met and then forgotten:
// memory for the path only. The same walk, with each firm's creditors taken
// from the last to the first (each once, with the sum of its first debt),
// which meets the chains in exactly the reverse order. Totals over the chains
// visited; running out of memory stops the run with 1007. With
// `most_firms`, only the chains of at most that many firms, in the same
// order: no path is followed past it.
SearchTotals for_each_chain_in_listing_order(
    const ledger::DebtLedger& ledger, std::size_t firm_count, ledger::FirmId start,
    ledger::amount limit, const ChainVisit& visit, const SearchCheck& check = {},
    std::size_t most_firms = std::numeric_limits<std::size_t>::max());

// The listing: the chains of for_each_chain_in_listing_order handed to
// `sink` (offset/listing_sink.h), on the calling thread as one part, or on
// `threads` workers once the tree is large enough to split, in parts. A
// throw from the sink ends every worker and is passed on; running out of
// memory stops the run with 1007. Totals over the listing.
SearchTotals list_chains(const ledger::DebtLedger& ledger, std::size_t firm_count,
                         ledger::FirmId start, ledger::amount limit, std::size_t threads,
                         ListingSink& sink);

// The smaller of the two, signed.
inline ledger::amount chain_min(ledger::amount x, ledger::amount y) {
  return x < y ? x : y;
}

}  // namespace zachet::offset
