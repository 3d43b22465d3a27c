#pragma once

#include <array>
#include <random>
#include <vector>

namespace zachet::testing {

// A small random ledger of firms 0..firms-1, each debt {debtor, sum,
// creditor}, with the start and the limit of a search on it: cycles, self
// debts, zero and negative amounts, and (`repeats` tenths of the debts of
// each kind) identical and parallel debts; at most `most_debts` debts.
struct RandomLedger {
  int firms = 0;
  std::vector<std::array<int, 3>> debts;
  int start = 0;
  int limit = 0;
};

inline RandomLedger random_ledger(std::mt19937& random, int repeats, unsigned most_debts = 15) {
  RandomLedger made;
  made.firms = 2 + static_cast<int>(random() % 7);
  const int debt_count = static_cast<int>(random() % (most_debts + 1));
  std::vector<std::array<int, 3>>& debts = made.debts;
  for (int i = 0; i < debt_count; ++i) {
    const int kind = static_cast<int>(random() % 10);
    if (kind < repeats && !debts.empty()) {
      debts.push_back(debts[random() % debts.size()]);  // an identical debt
    } else if (kind < 2 * repeats && !debts.empty()) {
      auto parallel = debts[random() % debts.size()];  // the same pair, another amount
      parallel[1] = static_cast<int>(random() % 200) - 50;
      debts.push_back(parallel);
    } else {
      const int from = static_cast<int>(random() % static_cast<unsigned>(made.firms));
      const int to = kind == 2 * repeats
                         ? from
                         : static_cast<int>(random() % static_cast<unsigned>(made.firms));
      debts.push_back({from, static_cast<int>(random() % 200) - 50, to});
    }
  }
  made.start = static_cast<int>(random() % static_cast<unsigned>(made.firms));
  made.limit = static_cast<int>(random() % 300) - 60;
  return made;
}

}  // namespace zachet::testing
