#include "offset/debt_graph.h"

#include <algorithm>

namespace zachet::offset {

DebtGraph::DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count)
    : begin_(firm_count + 1, 0) {
  const auto counted = [firm_count](const ledger::Debt& debt) {
    return debt.debtor.index < firm_count && debt.creditor.index < firm_count;
  };
  // Each debtor's count, then where its debts begin.
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) ++begin_[debt.debtor.index + 1];
    return true;
  });
  for (std::size_t d = 0; d < firm_count; ++d) begin_[d + 1] += begin_[d];
  // Each debt into its debtor's place, in ledger order.
  edges_.resize(begin_[firm_count]);
  std::vector<std::uint32_t> next(begin_.begin(), begin_.end() - 1);
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) edges_[next[debt.debtor.index]++] = Edge{debt.creditor, debt.sum};
    return true;
  });
  // Only each debtor's first debt to a creditor stays, packed in place.
  std::vector<std::uint32_t>& seen_by = next;  // debtor + 1, reused
  std::fill(seen_by.begin(), seen_by.end(), 0);
  std::uint32_t kept = 0;
  for (std::uint32_t d = 0; d < firm_count; ++d) {
    const std::uint32_t from = begin_[d];
    const std::uint32_t to = begin_[d + 1];
    begin_[d] = kept;
    for (std::uint32_t i = from; i < to; ++i) {
      const Edge debt = edges_[i];
      if (seen_by[debt.creditor.index] == d + 1) continue;
      seen_by[debt.creditor.index] = d + 1;
      edges_[kept++] = debt;
    }
  }
  begin_[firm_count] = kept;
  edges_.resize(kept);
}

}  // namespace zachet::offset
