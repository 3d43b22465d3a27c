/*
 * Tests clear_debts in three ways: against worked answers for small ledgers, against the rules of
 * a circulation counted afresh from the ledger, and by looking for a negative cycle in the
 * residual graph. The last two belong together: the first of them shows that a clearing is
 * allowed, the second that no other cancels more, so random ledgers need no known answer.
 * Throughout, entry i of cancelled belongs to the i-th debt that list_debts gives.
 */
#include "clearing/clearing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "clearing/clearing_check.h"
#include "clearing/clearing_report.h"
#include "ledger/fact_file.h"
#include "support/residual_cycle.h"

namespace zachet::clearing {
namespace {

using ledger::amount;

// "F" and the number (built by appending: g++ 12 warns wrongly on "F" + string).
std::string firm(std::uint64_t number) {
  std::string name = "F";
  name += std::to_string(number);
  return name;
}

// Holds bare pointers, so the names must stay alive until add has interned them.
struct Fact {
  const char* debtor;
  amount sum;
  const char* creditor;
};

class ClearingTest : public ::testing::Test {
 protected:
  void add(const Fact& fact) {
    ledger_.append_debt({names_.intern(fact.debtor), fact.sum, names_.intern(fact.creditor)});
  }
  void add_all(const std::vector<Fact>& facts) {
    for (const Fact& fact : facts) add(fact);
  }

  // Counted here, from the ledger: what every firm gives up on what it owes
  // equals what it gives up on what it is owed, each debt gives 0..itself,
  // and the totals add up.
  void expect_circulation(const Clearing& clearing) {
    // The walk below takes one entry per debt, so the sizes must match first. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(clearing.cancelled.size(), ledger_.size());
    std::vector<std::int64_t> balance(names_.size(), 0);
    std::int64_t total = 0;
    std::int64_t total_debt = 0;
    std::size_t position = 0;
    ledger_.list_debts([&](const ledger::Debt& debt) {
      const amount cancelled = clearing.cancelled[position++];
      const bool takes_part = debt.sum > 0 && debt.debtor != debt.creditor;
      if (takes_part) total_debt += debt.sum;
      EXPECT_GE(cancelled, 0);
      // A debt that takes no part has the bounds 0 and 0, so its entry must be exactly 0. The
      // position has already moved on and counts from 1 in the message.
      EXPECT_LE(cancelled, takes_part ? debt.sum : 0) << "debt " << position;
      // Cancelling c lowers what the debtor owes and what the creditor is owed, so the two entries
      // move in opposite directions. A firm ends at 0 when both of its sides gave up the same.
      balance[debt.debtor.index] -= cancelled;
      balance[debt.creditor.index] += cancelled;
      total += cancelled;
      return true;
    });
    for (std::size_t firm = 0; firm < balance.size(); ++firm)
      EXPECT_EQ(balance[firm], 0) << names_.text(ledger::FirmId{static_cast<std::uint32_t>(firm)});
    EXPECT_EQ(clearing.total_cancelled, total);
    EXPECT_EQ(clearing.total_debt, total_debt);
    EXPECT_TRUE(check_clearing(names_, ledger_, clearing).passed(clearing));
  }

  bool residual_has_negative_cycle(const Clearing& clearing) {
    // A negative cycle in the residual graph is a way to shift cancellations that raises the
    // total; a circulation without one is optimal.
    return testing::residual_has_negative_cycle(names_, ledger_, clearing);
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

// The entries are compared one by one, so a ledger belongs here only if a single clearing reaches
// the highest total. Firms on tails count as taking part although their debts give nothing.
struct KnownCase {
  const char* name;
  std::vector<Fact> ledger;
  std::vector<amount> cancelled;  // the one optimum, in ledger order
  LeftOut left_out;
  std::size_t firms_taking_part;
};

const KnownCase kKnownCases[] = {
    {"SingleCycle", {{"A", 5, "B"}, {"B", 3, "C"}, {"C", 4, "A"}}, {3, 3, 3}, {}, 3},
    // A-B-A and A-B-C-A share A->B, which cannot carry both in full: the
    // longer cycle cancels more per unit of A->B (3 against 2), so it comes
    // first (greedy by the shorter cycle would cancel 14).
    {"TwoCyclesSharingADebt",
     {{"A", 6, "B"}, {"B", 4, "A"}, {"B", 5, "C"}, {"C", 7, "A"}},
     {6, 1, 5, 5},
     {},
     3},
    {"CycleWithTailsThatStay",
     {{"X", 9, "A"}, {"A", 5, "B"}, {"B", 5, "C"}, {"C", 5, "A"}, {"C", 7, "D"}, {"D", 2, "E"}},
     {0, 5, 5, 5, 0, 0},
     {},
     6},
    {"ParallelDebtsAreSeparate", {{"A", 3, "B"}, {"A", 4, "B"}, {"B", 10, "A"}}, {3, 4, 7}, {}, 2},
    {"NoCycle", {{"A", 5, "B"}, {"B", 5, "C"}, {"A", 2, "C"}}, {0, 0, 0}, {}, 3},
    {"ZeroNegativeAndSelfDebtsStay",
     {{"A", 5, "B"}, {"B", 0, "A"}, {"B", -3, "A"}, {"A", 7, "A"}, {"B", 2, "A"}, {"C", 0, "C"}},
     {2, 0, 0, 0, 2, 0},
     {2, 1, 1},
     2},
    {"EmptyLedger", {}, {}, {}, 0},
};

class KnownOptimum : public ClearingTest, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(KnownOptimum, CancelsTheOneOptimum) {
  const KnownCase& known = GetParam();
  add_all(known.ledger);
  const Clearing clearing = clear_debts(names_, ledger_);
  EXPECT_EQ(clearing.cancelled, known.cancelled);
  expect_circulation(clearing);
  EXPECT_FALSE(residual_has_negative_cycle(clearing));
  EXPECT_EQ(clearing.left_out.zero, known.left_out.zero);
  EXPECT_EQ(clearing.left_out.negative, known.left_out.negative);
  EXPECT_EQ(clearing.left_out.self, known.left_out.self);
  // A debt is left out under one heading only, or this subtraction would not hold: C's zero debt
  // to itself is both zero and a self debt, yet 2 + 1 + 1 leaves 2 of the 6 debts.
  EXPECT_EQ(clearing.debts_taking_part, known.ledger.size() - known.left_out.zero -
                                            known.left_out.negative - known.left_out.self);
  EXPECT_EQ(clearing.firms_taking_part, known.firms_taking_part);
}

INSTANTIATE_TEST_SUITE_P(Ledgers, KnownOptimum, ::testing::ValuesIn(kKnownCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ClearingTest, EachComponentIsSolvedAndCountedOnItsOwn) {
  // Two cycles joined by a one-way debt: two components, the larger by debts first.
  add_all(
      {{"A", 4, "B"}, {"B", 4, "A"}, {"B", 9, "C"}, {"C", 6, "D"}, {"D", 6, "E"}, {"E", 6, "C"}});
  // The 9 that B owes C has no way back, so it gives 0 and is in neither component; the larger one
  // is C, D and E with their three debts.
  const Clearing clearing = clear_debts(names_, ledger_);
  EXPECT_EQ(clearing.cancelled, (std::vector<amount>{4, 4, 0, 6, 6, 6}));
  EXPECT_EQ(clearing.components, 2u);
  EXPECT_EQ(clearing.largest_component_firms, 3u);
  EXPECT_EQ(clearing.largest_component_debts, 3u);
}

TEST_F(ClearingTest, TotalsPastFourBillionStayExact) {
  // 70,000 debts of 32767 each way between two firms: 4,587,380,000 in all.
  for (int i = 0; i < 70'000; ++i) {
    // Equal debts both ways cancel in full, and their sum exceeds 2^32 = 4,294,967,296, where a
    // 32-bit total would wrap.
    add({"A", 32767, "B"});
    add({"B", 32767, "A"});
  }
  const Clearing clearing = clear_debts(names_, ledger_);
  EXPECT_EQ(clearing.total_debt, 4'587'380'000);
  EXPECT_EQ(clearing.total_cancelled, 4'587'380'000);
  expect_circulation(clearing);
}

TEST_F(ClearingTest, TheOptimalityCheckFindsABetterCirculation) {
  // The greedy clearing of two cycles sharing a debt: a circulation, not the most.
  add_all({{"A", 6, "B"}, {"B", 4, "A"}, {"B", 5, "C"}, {"C", 7, "A"}});
  Clearing greedy;
  // This cancels 14. Taking one unit off B to A and sending it over C loses 1 and gains 2, and B
  // to C has room for 3 such units, which leads to the best total of 17. The test shows that the
  // residual check can say yes, so its no elsewhere means something.
  greedy.cancelled = {6, 4, 2, 2};
  EXPECT_TRUE(residual_has_negative_cycle(greedy));
}

// Random small ledgers with many ties, parallel debts, zero, negative and
// self debts: every clearing is a circulation and has no better one.
TEST_F(ClearingTest, RandomLedgersAreClearedOptimally) {
  // The fixed seed and plain remainders, instead of library distributions, repeat the same ledgers
  // in every run.
  std::mt19937_64 random(2024);
  for (int round = 0; round < 300; ++round) {
    names_ = {};
    ledger_ = {};
    // From 2 to 12 firms share up to 39 debts, so self debts and parallel debts come up often.
    const auto firms = static_cast<int>(2 + random() % 11);
    const auto debts = static_cast<int>(random() % 40);
    std::vector<std::string> firm_names;
    for (int f = 0; f < firms; ++f) firm_names.push_back(firm(static_cast<std::uint64_t>(f)));
    for (int d = 0; d < debts; ++d) {
      // About one sum in eight is -2, -1 or 0; the others run from 1 to 9, a narrow range that
      // makes ties.
      const auto sum = static_cast<amount>(random() % 8 == 0 ? -2 + static_cast<int>(random() % 3)
                                                             : 1 + static_cast<int>(random() % 9));
      add({firm_names[random() % firm_names.size()].c_str(), sum,
           firm_names[random() % firm_names.size()].c_str()});
    }
    const Clearing clearing = clear_debts(names_, ledger_);
    expect_circulation(clearing);
    EXPECT_FALSE(residual_has_negative_cycle(clearing)) << "round " << round;
    // Ends at the first bad round, also when the ASSERT inside expect_circulation failed, which by
    // itself would not stop this loop.
    if (HasFailure()) return;
  }
}

TEST_F(ClearingTest, LargerRandomLedgerWithFullRangeAmountsIsOptimal) {
  // The sums run from 1 to 32767, the largest amount, so this ledger also tries the big capacities
  // that the small rounds leave out.
  std::mt19937_64 random(7);
  std::vector<std::string> firm_names;
  for (int f = 0; f < 300; ++f) firm_names.push_back(firm(static_cast<std::uint64_t>(f)));
  for (int d = 0; d < 3000; ++d)
    add({firm_names[random() % 300].c_str(), static_cast<amount>(1 + random() % 32767),
         firm_names[random() % 300].c_str()});
  const Clearing clearing = clear_debts(names_, ledger_);
  expect_circulation(clearing);
  EXPECT_GT(clearing.total_cancelled, 0);
  EXPECT_FALSE(residual_has_negative_cycle(clearing));
}

TEST_F(ClearingTest, TheSameLedgerGivesTheSameReportByteForByte) {
  std::mt19937_64 random(11);
  // The bytes are built once and loaded afresh in each run, so both runs start from the same
  // ledger but share no names or ids.
  std::string bytes;
  for (int d = 0; d < 5000; ++d)
    ledger::append_fact_line(bytes, firm(random() % 400), static_cast<amount>(1 + random() % 1000),
                             firm(random() % 400));
  std::vector<std::string> reports;
  for (int run = 0; run < 2; ++run) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ASSERT_TRUE(ledger::load_fact_bytes(bytes, names, ledger).ok());
    const Clearing clearing = clear_debts(names, ledger);
    std::string report;
    write_changed_debts(
        names, ledger, clearing, [](std::string_view name) { return std::string(name); },
        [&](std::string_view text) { report += text; });
    report += clearing_summary(clearing, check_clearing(names, ledger, clearing),
                               net_internal_debt(names, ledger, clearing));
    reports.push_back(report);
  }
  // Two empty reports would be equal as well, so the size shows first that there is something to
  // compare.
  EXPECT_GT(reports[0].size(), 10'000u);
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
}  // namespace zachet::clearing
