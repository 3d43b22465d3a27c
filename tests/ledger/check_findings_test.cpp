#include "ledger/check_findings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zachet::ledger {
namespace {

// A debt as a check takes it: names, amount, line.
struct SeenDebt {
  std::string debtor;
  amount sum;
  std::string creditor;
};

// The same-debt warnings of the debts, one a line from 1, found on `threads`.
std::vector<LineWarning> repeats_found(const std::vector<SeenDebt>& debts, std::size_t threads) {
  CheckFindings found;
  const auto firm = [&](const std::string& name, std::size_t line, std::size_t column) {
    return found.take_firm(name, FirmNames::hash(name), line, column, [&] {
      return std::pair{std::string_view(name), FirmNames::hash(name)};
    });
  };
  for (std::size_t i = 0; i < debts.size(); ++i) {
    const FirmId debtor = firm(debts[i].debtor, i + 1, CheckFindings::kDebtorColumn);
    const FirmId creditor = firm(debts[i].creditor, i + 1, 20);
    found.take_debt(debtor, creditor, debts[i].sum, i + 1, 20);
  }
  found.finish(EncodingGuess(), threads);
  std::vector<LineWarning> repeats;
  for (const LineWarning& warning : found.warnings())
    if (warning.kind == WarningKind::same_debt_twice) repeats.push_back(warning);
  return repeats;
}

// Each repeat names the first line of its debtor, creditor and amount, in
// file order, on one thread and on several.
TEST(CheckFindingsRepeats, NameTheFirstLineOfTheSameDebt) {
  const std::vector<SeenDebt> debts = {
      {"A", 1, "B"}, {"A", 2, "B"}, {"B", 1, "A"}, {"A", 1, "B"},
      {"A", 1, "C"}, {"A", 2, "B"}, {"A", 1, "B"}, {"C", -1, "C"},
  };
  for (const std::size_t threads : {1, 2, 7}) {
    const std::vector<LineWarning> repeats = repeats_found(debts, threads);
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // line, first line
    for (const LineWarning& warning : repeats) lines.emplace_back(warning.line, warning.other_line);
    EXPECT_EQ(lines, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 1}, {6, 2}, {7, 1}}))
        << threads << " threads";
  }
}

// Many debts among a few firms and amounts: the shares of the hash find
// what the sorts of one thread find, warning for warning.
TEST(CheckFindingsRepeats, SharesFindWhatOneThreadFinds) {
  std::mt19937 random(2727);
  for (const int firms : {1, 3, 40}) {
    std::vector<SeenDebt> debts;
    for (int i = 0; i < 5000; ++i) {
      std::string debtor = "F";
      debtor += std::to_string(random() % static_cast<unsigned>(firms));
      std::string creditor = "F";
      creditor += std::to_string(random() % static_cast<unsigned>(firms));
      debts.push_back({debtor, static_cast<amount>(static_cast<int>(random() % 7) - 3), creditor});
    }
    const std::vector<LineWarning> one = repeats_found(debts, 1);
    EXPECT_FALSE(one.empty());
    for (const std::size_t threads : {2, 3, 7})
      EXPECT_EQ(repeats_found(debts, threads), one) << firms << " firms, " << threads << " threads";
  }
}

}  // namespace
}  // namespace zachet::ledger
