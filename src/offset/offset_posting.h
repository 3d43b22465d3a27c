#pragma once

#include <span>

#include "ledger/debt_ledger.h"

namespace zachet::offset {

// Reduces every debt along the chain by `sum`. `path` is the chain's firms
// from the starting debtor to the firm that owes nothing, each owing the
// next. The pairs are rewritten from the starting debtor outward, each the
// first debt of its pair in ledger order, moved to the front with its new
// amount (and the rest of its line, if it had any).
//
// Every pair is checked before any is changed: when a pair has no debt, a
// firm stands twice on the path, or a new amount would leave -32768..32767
// (possible only with a negative sum), nothing is posted and the posting
// fails. An empty path fails; a path of one firm posts nothing and succeeds.
bool post_offset(ledger::DebtLedger& ledger, std::span<const ledger::FirmId> path,
                 ledger::amount sum);

}  // namespace zachet::offset
