/*
 * Works out every firm's net position twice, with the debts as they stand and as cancelled, and
 * counts the firms where the two differ.
 */
#include "clearing/clearing_check.h"

#include <vector>

namespace zachet::clearing {

ClearingCheck check_clearing(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                             const Clearing& clearing) {
  ClearingCheck check;
  check.firms = names.size();
  std::vector<std::int64_t> before(names.size(), 0);
  std::vector<std::int64_t> after(names.size(), 0);
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    const bool takes_part = debt.sum > 0 && debt.debtor != debt.creditor;
    if (cancelled != 0 && (!takes_part || cancelled < 0 || cancelled > debt.sum))
      ++check.out_of_range;
    // An amount out of range is still summed and applied, so it can show in the other figures too.
    check.total_cancelled += cancelled;
    before[debt.creditor.index] += debt.sum;
    before[debt.debtor.index] -= debt.sum;
    after[debt.creditor.index] += debt.sum - cancelled;
    after[debt.debtor.index] -= debt.sum - cancelled;
    return true;
  });
  // Cutting each debt of a cycle by 30 changes no firm; cutting one alone changes both its firms.
  for (std::size_t firm = 0; firm < names.size(); ++firm)
    if (before[firm] != after[firm]) ++check.firms_changed;
  return check;
}

}  // namespace zachet::clearing
