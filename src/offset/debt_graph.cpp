#include "offset/debt_graph.h"

#include "ledger/counting_sort.h"

namespace zachet::offset {

DebtGraph::DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count) {
  const auto counted = [firm_count](const ledger::Debt& debt) {
    return debt.debtor.index < firm_count && debt.creditor.index < firm_count;
  };
  ledger::CountingSort<std::uint32_t> by_debtor(firm_count);
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) by_debtor.count(debt.debtor.index);
    return true;
  });
  edges_.resize(by_debtor.end_counting());
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) edges_[by_debtor.place(debt.debtor.index)] = Edge{debt.creditor, debt.sum};
    return true;
  });
  begin_ = by_debtor.take_starts();
  // Only each debtor's first debt to a creditor stays, packed in place.
  std::vector<std::uint32_t> seen_by(firm_count, 0);  // debtor + 1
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
