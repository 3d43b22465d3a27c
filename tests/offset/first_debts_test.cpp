#include "offset/first_debts.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zachet::offset {
namespace {

using ledger::amount;
using ledger::FirmId;

// A -> B twice (30, then 5), B -> C 20, C -> D 40; firms numbered A = 0...
class FirstDebtsOfAPath : public ::testing::Test {
 protected:
  FirstDebtsOfAPath() {
    const std::uint32_t facts[][3] = {{0, 30, 1}, {0, 5, 1}, {1, 20, 2}, {2, 40, 3}};
    for (const auto& fact : facts)
      ledger_.append_debt({FirmId{fact[0]}, static_cast<amount>(fact[1]), FirmId{fact[2]}});
  }
  static std::vector<FirmId> path(std::initializer_list<std::uint32_t> firms) {
    std::vector<FirmId> ids;
    for (const std::uint32_t f : firms) ids.push_back(FirmId{f});
    return ids;
  }
  ledger::DebtLedger ledger_;
};

TEST_F(FirstDebtsOfAPath, AreEachPairsFirstDebtWithTheSmallestSum) {
  const FirstDebts debts(ledger_);
  const auto found = debts.path_debts(path({0, 1, 2, 3}), std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->lines, (std::vector<std::size_t>{1, 3, 4}));  // not the 5 of line 2
  EXPECT_EQ(found->sum, 20);
  const auto limited = debts.path_debts(path({0, 1, 2, 3}), amount{7});
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->sum, 7);
  // Any path of debts, not only a chain by the search's rules: C owes D.
  EXPECT_TRUE(debts.path_debts(path({0, 1, 2}), std::nullopt));
  EXPECT_FALSE(debts.path_debts(path({1, 0}), std::nullopt));  // B owes A nothing
  EXPECT_FALSE(debts.path_debts(path({0, 1, 3}), std::nullopt));
  EXPECT_FALSE(debts.path_debts(path({0}), std::nullopt));
}

}  // namespace
}  // namespace zachet::offset
