/*
 * Takes a clearing's cancellations off the ledger's debts, matched by ledger order, in two passes:
 * the first only checks, so a refusal changes no debt.
 */
#include "clearing/apply_clearing.h"

namespace zachet::clearing {

bool apply_clearing(const Clearing& clearing, ledger::DebtLedger& ledger) {
  if (clearing.cancelled.size() != ledger.size()) return false;
  std::size_t position = 0;
  bool fits = true;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    fits = cancelled == 0 || (cancelled > 0 && cancelled <= debt.sum);
    return fits;
  });
  if (!fits) return false;
  position = 0;
  // Counts from 0 again; 30 cancelled of 100 leaves 70.
  ledger.change_sums([&](const ledger::Debt& debt) {
    return static_cast<ledger::amount>(debt.sum - clearing.cancelled[position++]);
  });
  return true;
}

}  // namespace zachet::clearing
