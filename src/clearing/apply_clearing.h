#pragma once

#include "clearing/clearing.h"
#include "ledger/debt_ledger.h"

namespace zachet::clearing {

// Lowers every debt by its cancellation, in place: each debt keeps its place
// in the ledger, and one cancelled in full stays with the amount 0. False,
// with the ledger untouched, when the clearing does not fit the ledger
// (another number of debts, or a cancellation outside 0..the debt).
bool apply_clearing(const Clearing& clearing, ledger::DebtLedger& ledger);

}  // namespace zachet::clearing
