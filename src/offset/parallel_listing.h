#pragma once

#include <cstddef>
#include <optional>

#include "ledger/debt.h"
#include "ledger/firm_names.h"
#include "offset/chain_search.h"
#include "offset/debt_graph.h"
#include "offset/listing_sink.h"

namespace zachet::offset {

// The listing of list_chains on `threads` workers: the chains of each part
// are counted first, on every core, so that a part knows its first chain's
// number; a part is made once the parts before it are counted. Totals over
// the listing; nullopt, with no chain handed to `sink`, when the tree is
// too small to split or no thread would start.
std::optional<SearchTotals> list_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                    ledger::amount limit, std::size_t threads,
                                                    ListingSink& sink);

}  // namespace zachet::offset
