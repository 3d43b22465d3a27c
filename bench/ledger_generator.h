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

// How the generated firms are named.
enum class FirmNaming {
  // "ООО " and a few bytes: one shape, no quotes.
  short_cyrillic,
  // Shaped like real ledgers: an organisational form or none, a Cyrillic or
  // Latin word, often quoted (about one name in three), then `-`, `_` or a
  // blank and digits; 8 to 30 bytes in CP866. The first few firms, the
  // likely hubs, have famous names without digits.
  real,
};

// Seeded ledgers of known shapes for the benchmarks. A firm's name depends
// only on its index and the naming, so shapes share their firms.
class LedgerGenerator {
 public:
  explicit LedgerGenerator(std::uint64_t seed, FirmNaming naming = FirmNaming::short_cyrillic)
      : random_(seed), naming_(naming) {}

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
  // The same as random(firms, debts) but for a few hubs, one firm in 1000
  // (at least one), that owe or are owed one debt in ten, and the first
  // debt: the only one of the last firm, to the one before it, which owes
  // nothing. A search from the first debtor finds that one chain, so a
  // whole run from it times the load, not the search.
  std::vector<GeneratedDebt> with_hubs(int firms, int debts);

  // `debts` debts among `firms` firms, shaped like trade credit: one firm in
  // 500 is a hub (the first, with a skew toward the lowest), and half the
  // debts run between a hub and a small firm, either way, the rest between
  // small firms. Amounts are skewed: spread evenly over their logarithm,
  // 1..10000 between small firms and 100..32767 with a hub. Every debt is
  // positive and between two firms.
  std::vector<GeneratedDebt> trade_credit(int firms, int debts);

  // The name of firm `index` in the given naming.
  static std::string firm_name(FirmNaming naming, int index);

  static std::string file_bytes(const std::vector<GeneratedDebt>& debts);
  static void load(const std::vector<GeneratedDebt>& debts, ledger::FirmNames& names,
                   ledger::DebtLedger& ledger);

 private:
  std::string firm(int index) const;
  std::mt19937_64 random_;
  FirmNaming naming_;
};

}  // namespace zachet::bench
