#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ledger/debt_ledger.h"

namespace zachet::offset {

// One debt as the search follows it: to whom, and how much.
struct Edge {
  ledger::FirmId creditor;
  ledger::amount sum;
};

// Every firm's debts in ledger order, one per creditor (the first), in one
// array: a counting sort of the ledger by debtor, two streaming passes over
// its entries, instead of a walk along each debtor's thread (a cache miss a
// debt). Debts naming a firm at or past `firm_count` are left out.
class DebtGraph {
 public:
  DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count);

  std::uint32_t begin(ledger::FirmId f) const { return begin_[f.index]; }
  std::uint32_t end(ledger::FirmId f) const { return begin_[f.index + 1]; }
  const Edge& edge(std::uint32_t i) const { return edges_[i]; }
  bool owes_nothing(ledger::FirmId f) const { return begin(f) == end(f); }
  std::size_t firm_count() const { return begin_.size() - 1; }

 private:
  std::vector<std::uint32_t> begin_;
  std::vector<Edge> edges_;
};

}  // namespace zachet::offset
