/*
 * Appends debts singly or as a whole renumbered part, and moves a debt to the front by editing
 * lists of arrivals only: debts_ is never reordered, so tails keyed by arrival stay right.
 */
#include "ledger/debt_ledger.h"

#include <algorithm>

namespace zachet::ledger {

void DebtLedger::append_debt(const Debt& debt, std::string_view tail) {
  const auto arrival = static_cast<std::uint32_t>(debts_.size());
  debts_.push_back(debt);
  if (!tail.empty()) tails_by_arrival_.emplace(arrival, tail);
}

void DebtLedger::append_renumbered(const DebtLedger& part, std::span<const FirmId> ids) {
  if (!part.in_arrival_order()) {
    part.list_debts_with_tails([&](const Debt& debt, std::string_view tail) {
      append_debt({ids[debt.debtor.index], debt.sum, ids[debt.creditor.index]}, tail);
      return true;
    });
    return;
  }
  // A loaded part, by arrival: one tight pass, as the load of a million
  // debts spends much of its one-thread time here.
  const std::size_t first = debts_.size();
  // Growth at least doubles the room: reserving just enough for each part could copy the whole
  // ledger again at every part.
  if (debts_.capacity() < first + part.debts_.size())
    debts_.reserve(std::max(first + part.debts_.size(), 2 * debts_.capacity()));
  for (const Debt& debt : part.debts_)
    debts_.push_back({ids[debt.debtor.index], debt.sum, ids[debt.creditor.index]});
  for (const auto& [arrival, tail] : part.tails_by_arrival_)
    tails_by_arrival_.emplace(static_cast<std::uint32_t>(first + arrival), tail);
}

void DebtLedger::repost_debt(std::size_t arrival, amount new_sum) {
  const auto a = static_cast<std::uint32_t>(arrival);
  debts_[a].sum = new_sum;
  const auto place = std::lower_bound(moved_.begin(), moved_.end(), a);
  // With front_ and moved_ both {2, 5}, reposting 2 leaves moved_ as it is and makes front_ {5,
  // 2}, so ledger order starts 2, 5, 0.
  if (place != moved_.end() && *place == a)
    front_.erase(std::find(front_.begin(), front_.end(), a));
  else
    moved_.insert(place, a);
  front_.push_back(a);
}

}  // namespace zachet::ledger
