#pragma once

#include "dialogue/chain_table.h"
#include "dialogue/debt_ledger.h"

namespace zachet::dialogue {

// Reduces every debt along the chain by `sum`: the pairs from the starting
// debtor outward, each the first debt of its pair in ledger order, removed
// and inserted at the front with its new amount.
//
// Every pair is checked before any is changed: when a pair has no debt, or
// a new amount would leave -32768..32767 (possible only with a negative
// sum), nothing is posted and the posting fails.
bool post_offset(DebtLedger& ledger, const ChainTable& chains, chain chosen, amount sum);

}  // namespace zachet::dialogue
