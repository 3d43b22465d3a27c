#include "offset/offset_posting.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace zachet::offset {

bool post_offset(ledger::DebtLedger& ledger, std::span<const ledger::FirmId> path,
                 ledger::amount sum) {
  if (path.empty()) return false;
  const std::size_t pairs = path.size() - 1;
  if (pairs == 0) return true;

  // Pair k is path[k] owing path[k + 1]. A chain's firms are all different,
  // so each debtor has one pair, and one scan finds every pair's first debt.
  constexpr std::uint32_t kNotOnPath = 0xFFFFFFFF;
  std::uint32_t firms = 0;
  for (const ledger::FirmId firm : path) firms = std::max(firms, firm.index + 1);
  std::vector<std::uint32_t> place(firms, kNotOnPath);
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (place[path[k].index] != kNotOnPath) return false;
    place[path[k].index] = static_cast<std::uint32_t>(k);
  }

  struct FirstDebt {
    std::size_t arrival = 0;
    ledger::amount sum = 0;
  };
  std::vector<std::optional<FirstDebt>> first(pairs);
  std::size_t left = pairs;
  ledger.list_debts_with_arrivals(
      [&](const ledger::Debt& debt, std::string_view, std::size_t arrival) {
        if (debt.debtor.index >= firms) return true;
        const std::uint32_t k = place[debt.debtor.index];
        if (k >= pairs || debt.creditor != path[k + 1] || first[k]) return true;
        first[k] = FirstDebt{arrival, debt.sum};
        return --left > 0;
      });
  if (left > 0) return false;
  std::vector<ledger::amount> new_sums(pairs);
  for (std::size_t k = 0; k < pairs; ++k) {
    const int new_sum = first[k]->sum - sum;
    if (new_sum < -32768 || new_sum > 32767) return false;
    new_sums[k] = static_cast<ledger::amount>(new_sum);
  }
  // From the starting debtor outward, so the debt of its last pair ends up first.
  for (std::size_t k = 0; k < pairs; ++k) ledger.repost_debt(first[k]->arrival, new_sums[k]);
  return true;
}

}  // namespace zachet::offset
