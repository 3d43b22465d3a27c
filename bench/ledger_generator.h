#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ledger/debt_ledger.h"
#include "ledger/fact_line.h"
#include "ledger/firm_names.h"

namespace zachet::bench {

struct GeneratedDebt {
  std::string debtor;
  std::int16_t sum;
  std::string creditor;
};

// Seeded ledgers of known shapes for the benchmarks.
class LedgerGenerator {
 public:
  explicit LedgerGenerator(std::uint64_t seed) : random_(seed) {}

  // The start owes every firm of level 1, every firm of a level every firm of
  // the next; the last level owes nothing. `copies` repeats every debt.
  std::vector<GeneratedDebt> layered(int levels, int width, int copies = 1);
  // A chain of `length` debts: F0 owes F1, F1 owes F2, ...
  std::vector<GeneratedDebt> path(int length);
  // One debtor owing `creditors` firms that owe nothing.
  std::vector<GeneratedDebt> star(int creditors);
  // `debts` random debts among `firms` firms, with Cyrillic names of
  // realistic length; firms 0..sinks-1 owe nothing.
  std::vector<GeneratedDebt> random(int firms, int debts, int sinks = 0);

  // `debts` debts among `firms` firms, shaped like trade credit: one firm in
  // 500 is a hub (the first, with a skew toward the lowest), and half the
  // debts run between a hub and a small firm, either way, the rest between
  // small firms. Amounts are skewed: spread evenly over their logarithm,
  // 1..10000 between small firms and 100..32767 with a hub. Every debt is
  // positive and between two firms.
  std::vector<GeneratedDebt> trade_credit(int firms, int debts);

  static std::string file_bytes(const std::vector<GeneratedDebt>& debts);
  static void load(const std::vector<GeneratedDebt>& debts, ledger::FirmNames& names,
                   ledger::DebtLedger& ledger);

 private:
  std::string firm(int index);
  std::mt19937_64 random_;
};

}  // namespace zachet::bench
