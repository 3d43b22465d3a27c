#pragma once

#include "ledger/debt_ledger.h"
#include "offset/chain_table.h"

namespace zachet::offset {

// Reduces every debt along the chain by `sum`: the pairs from the starting
// debtor outward, each the first debt of its pair in ledger order, moved to
// the front with its new amount (and the rest of its line, if it had any).
//
// Every pair is checked before any is changed: when a pair has no debt, or
// a new amount would leave -32768..32767 (possible only with a negative
// sum), nothing is posted and the posting fails.
bool post_offset(ledger::DebtLedger& ledger, const ChainTable& chains, ChainId chosen,
                 ledger::amount sum);

}  // namespace zachet::offset
