/*
 * Checks that apply_clearing takes the cancellations off the debts in place, or refuses the whole
 * clearing and leaves the ledger as it was. Cancellations are matched to debts by position alone,
 * so the expected lists follow the order of the lines in SetUp. Results are read back as the saved
 * file's bytes and, for one debtor, debt by debt.
 */
#include "clearing/apply_clearing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clearing/clearing.h"
#include "ledger/fact_file.h"

namespace zachet::clearing {
namespace {

using ledger::amount;

class ApplyClearingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    ledger::append_fact_line(bytes, "A", 5, "B");
    ledger::append_fact_line(bytes, "X", 9, "A");
    ledger::append_fact_line(bytes, "B", 3, "C");
    ledger::append_fact_line(bytes, "A", -4, "C");
    ledger::append_fact_line(bytes, "C", 4, "A");
    ledger::append_fact_line(bytes, "B", 2, "A");
    // A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_TRUE(ledger::load_fact_bytes(bytes, names_, ledger_).ok());
  }
  std::string saved() const { return ledger::fact_file_bytes(names_, ledger_); }
  std::vector<std::string> debts_of(std::string_view debtor) {
    std::vector<std::string> out;
    const ledger::FirmId d = names_.intern(debtor);
    ledger_.list_debts([&](const ledger::Debt& debt) {
      if (debt.debtor == d)
        out.push_back(std::to_string(debt.sum) + "," + std::string(names_.text(debt.creditor)));
      return true;
    });
    return out;
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

TEST_F(ApplyClearingTest, EveryDebtKeepsItsPlaceAndAFullOneStaysAtZero) {
  // A's 5 to B goes round two cycles: 3 by way of C, all that B owes C, and 2 straight back from
  // B. C's 4 to A keeps 1, and X's 9 lies on no cycle.
  const Clearing clearing = clear_debts(names_, ledger_);
  ASSERT_EQ(clearing.cancelled, (std::vector<amount>{5, 0, 3, 0, 3, 2}));
  ASSERT_TRUE(apply_clearing(clearing, ledger_));
  EXPECT_EQ(saved(),
            "db_dan(\"A\",0,\"B\")\r\n"
            "db_dan(\"X\",9,\"A\")\r\n"
            "db_dan(\"B\",0,\"C\")\r\n"
            "db_dan(\"A\",-4,\"C\")\r\n"
            "db_dan(\"C\",1,\"A\")\r\n"
            "db_dan(\"B\",0,\"A\")\r\n");
  // Each debtor's own thread sees the new sums, in the same order.
  EXPECT_EQ(debts_of("A"), (std::vector<std::string>{"0,B", "-4,C"}));
  EXPECT_EQ(debts_of("B"), (std::vector<std::string>{"0,C", "0,A"}));
  // Cleared again, nothing is left on a cycle.
  EXPECT_EQ(clear_debts(names_, ledger_).total_cancelled, 0);
}

TEST_F(ApplyClearingTest, AClearingOfAnotherLedgerIsRefusedAndChangesNothing) {
  const std::string before = saved();
  Clearing clearing = clear_debts(names_, ledger_);

  Clearing shorter = clearing;
  shorter.cancelled.pop_back();
  EXPECT_FALSE(apply_clearing(shorter, ledger_));

  Clearing past_the_last_debt = clearing;
  // The wrong entry is the last one, so an apply that wrote while it checked would already have
  // set the first debt to 0, and the saved bytes would differ.
  past_the_last_debt.cancelled.back() = 3;  // B owes A only 2
  EXPECT_FALSE(apply_clearing(past_the_last_debt, ledger_));

  Clearing on_a_negative_debt = clearing;
  on_a_negative_debt.cancelled[3] = -1;
  EXPECT_FALSE(apply_clearing(on_a_negative_debt, ledger_));
  EXPECT_EQ(saved(), before);
}

}  // namespace
}  // namespace zachet::clearing
