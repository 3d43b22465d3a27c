/*
 * Copies the ledger's debts into one array sorted by debtor and creditor, drops the later
 * duplicates of each pair, and answers questions about single paths by binary search. The
 * constructor fills the array and the const queries only read it, so later changes to the ledger
 * do not show here. Each path query looks up neighbouring firms in turn and keeps the smallest sum
 * met.
 */
#include "offset/first_debts.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <unordered_set>

namespace zachet::offset {

namespace {

// Place and sum take no part in the order, so a search key can leave them zero. The sort and both
// searches must use this same order.
template <class Debt>
bool pair_less(const Debt& a, const Debt& b) {
  return a.debtor != b.debtor ? a.debtor < b.debtor : a.creditor < b.creditor;
}

}  // namespace

FirstDebts::FirstDebts(const ledger::DebtLedger& ledger) {
  debts_.reserve(ledger.size());
  std::size_t place = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    // Places are numbered before duplicates go: of debts 1 to 2, 1 to 2 and 1 to 3, places 1 and 3
    // remain.
    debts_.push_back(FirstDebt{debt.debtor.index, debt.creditor.index, ++place, debt.sum});
    return true;
  });
  // Stable, so each pair's first debt in ledger order stays first.
  std::stable_sort(debts_.begin(), debts_.end(), pair_less<FirstDebt>);
  debts_.erase(std::unique(debts_.begin(), debts_.end(),
                           [](const FirstDebt& a, const FirstDebt& b) {
                             return a.debtor == b.debtor && a.creditor == b.creditor;
                           }),
               debts_.end());
}

const FirstDebts::FirstDebt* FirstDebts::find(ledger::FirmId debtor,
                                              ledger::FirmId creditor) const {
  const FirstDebt key{debtor.index, creditor.index, 0, 0};
  const auto at = std::lower_bound(debts_.begin(), debts_.end(), key, pair_less<FirstDebt>);
  if (at == debts_.end() || at->debtor != key.debtor || at->creditor != key.creditor)
    return nullptr;
  return &*at;
}

bool FirstDebts::owes_nothing(ledger::FirmId firm) const {
  // Creditor 0 is the lowest index, so the search lands on the firm's first debt if it has one.
  const FirstDebt key{firm.index, 0, 0, 0};
  const auto at = std::lower_bound(debts_.begin(), debts_.end(), key, pair_less<FirstDebt>);
  return at == debts_.end() || at->debtor != firm.index;
}

std::optional<ledger::amount> FirstDebts::chain_sum(std::span<const ledger::FirmId> path,
                                                    ledger::amount limit) const {
  if (path.size() < 2 || !owes_nothing(path.back())) return std::nullopt;
  std::unordered_set<std::uint32_t> seen;
  ledger::amount sum = limit;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (!seen.insert(path[k].index).second) return std::nullopt;
    // The last firm is tested for repetition too, but has no next firm to look up.
    if (k + 1 == path.size()) break;
    const FirstDebt* debt = find(path[k], path[k + 1]);
    if (debt == nullptr) return std::nullopt;
    sum = std::min(sum, debt->sum);
  }
  return sum;
}

std::optional<PathDebts> FirstDebts::path_debts(std::span<const ledger::FirmId> path,
                                                std::optional<ledger::amount> limit) const {
  if (path.size() < 2) return std::nullopt;
  PathDebts found;
  found.lines.reserve(path.size() - 1);
  found.sum = limit.value_or(std::numeric_limits<ledger::amount>::max());
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    const FirstDebt* debt = find(path[k], path[k + 1]);
    if (debt == nullptr) return std::nullopt;
    found.lines.push_back(debt->place);
    found.sum = std::min(found.sum, debt->sum);
  }
  return found;
}

ChainLimit FirstDebts::limit_of(std::span<const ledger::FirmId> path, ledger::amount limit) const {
  ChainLimit found;
  found.by_amount = true;
  found.sum = limit;
  // With limit 30 and debts 30, 20, 20, the first debt takes over on the tie, the second is
  // smaller and replaces it, and the third only ties, so the second is reported.
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    const FirstDebt* debt = find(path[k], path[k + 1]);
    assert(debt != nullptr);
    if (debt == nullptr) continue;
    // The amount limits only while it is below every debt; then the first
    // smallest debt.
    if (found.by_amount ? debt->sum <= found.sum : debt->sum < found.sum)
      found = ChainLimit{false, debt->place, path[k], path[k + 1], debt->sum};
  }
  return found;
}

}  // namespace zachet::offset
