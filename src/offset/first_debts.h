#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ledger/debt_ledger.h"

namespace zachet::offset {

// What makes a chain's sum what it is.
struct ChainLimit {
  // The amount typed, smaller than every debt of the chain; otherwise the
  // debt below.
  bool by_amount = false;
  std::size_t line = 0;  // the debt's place in ledger order, from 1: its line in the file loaded
  ledger::FirmId debtor;
  ledger::FirmId creditor;
  ledger::amount sum = 0;
};

// A path's debts, each pair's first.
struct PathDebts {
  std::vector<std::size_t> lines;  // in path order; places in ledger order, from 1
  ledger::amount sum = 0;          // the smallest of their sums and the limit
};

// Each pair's first debt in ledger order, with its place, looked up by
// debtor and creditor: the debts the chain search takes, for questions
// about one chain at a time.
class FirstDebts {
 public:
  explicit FirstDebts(const ledger::DebtLedger& ledger);

  // The sum of `path` (its firms from the first debtor on) when it is a
  // chain by the search's rules: at least two firms, all different, each
  // owing the next, the last owing nothing at all (a zero, negative or
  // self debt counts as owing). Its sum is the smallest of `limit` and
  // each pair's first debt.
  std::optional<ledger::amount> chain_sum(std::span<const ledger::FirmId> path,
                                          ledger::amount limit) const;

  // The debts of `path` (firms from the first debtor on, each owing the
  // next) whatever the chain rules say; nothing when a pair owes nothing
  // or the path has fewer than two firms.
  std::optional<PathDebts> path_debts(std::span<const ledger::FirmId> path,
                                      std::optional<ledger::amount> limit) const;

  // For a chain of the ledger: the amount when it is below every debt, else
  // the smallest debt nearest the first debtor.
  ChainLimit limit_of(std::span<const ledger::FirmId> path, ledger::amount limit) const;

 private:
  struct FirstDebt {
    std::uint32_t debtor;
    std::uint32_t creditor;
    std::size_t place;
    ledger::amount sum;
  };
  const FirstDebt* find(ledger::FirmId debtor, ledger::FirmId creditor) const;
  bool owes_nothing(ledger::FirmId firm) const;

  std::vector<FirstDebt> debts_;  // by debtor, then creditor
};

}  // namespace zachet::offset
