#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
// debt). Debts naming a firm at or past `firm_count` are left out. On
// `threads` threads, ranges of debtors are sorted side by side.
class DebtGraph {
 public:
  DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count, std::size_t threads = 1);

  std::uint32_t begin(ledger::FirmId f) const { return begin_[f.index]; }
  std::uint32_t end(ledger::FirmId f) const { return begin_[f.index + 1]; }
  const Edge& edge(std::uint32_t i) const { return edges_[i]; }
  bool owes_nothing(ledger::FirmId f) const { return begin(f) == end(f); }
  std::size_t firm_count() const { return begin_.size() - 1; }

 private:
  void build(const ledger::DebtLedger& ledger, std::size_t firm_count);
  // Only each debtor's first debt to a creditor stays: for debtors lo..hi-1,
  // whose debts stand from begin_[d] to ends[d], packed from `place` on.
  // Gives where the kept ones end.
  std::uint32_t keep_first_to_each_creditor(std::uint32_t lo, std::uint32_t hi, std::uint32_t place,
                                            std::span<const std::uint32_t> ends,
                                            std::size_t firm_count);
  void build_in_ranges(std::span<const ledger::Debt> debts, std::size_t firm_count,
                       std::size_t threads);

  std::vector<std::uint32_t> begin_;
  std::vector<Edge> edges_;
};

}  // namespace zachet::offset
