#include "ledger/debt_ledger.h"

#include <algorithm>

namespace zachet::ledger {

void DebtLedger::append_debt(const Debt& debt, std::string_view tail) {
  const auto arrival = static_cast<std::uint32_t>(debts_.size());
  debts_.push_back(debt);
  if (!tail.empty()) tails_by_arrival_.emplace(arrival, tail);
}

void DebtLedger::repost_debt(std::size_t arrival, amount new_sum) {
  const auto a = static_cast<std::uint32_t>(arrival);
  debts_[a].sum = new_sum;
  const auto place = std::lower_bound(moved_.begin(), moved_.end(), a);
  if (place != moved_.end() && *place == a)
    front_.erase(std::find(front_.begin(), front_.end(), a));
  else
    moved_.insert(place, a);
  front_.push_back(a);
}

}  // namespace zachet::ledger
