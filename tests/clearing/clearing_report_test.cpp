/*
 * Checks the two texts made from a clearing, the table of changed debts and the summary, and the
 * self-check that the summary reports. Each test fills names_ and ledger_, runs clear_debts, and
 * passes the result through lines() or summary(). The self-check tests damage a good clearing
 * before checking it, so that each kind of error has a known count. Cancellations belong to debts
 * by position, which is why the order in add_sample fixes the expected numbers.
 */
#include "clearing/clearing_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "clearing/clearing.h"
#include "clearing/clearing_check.h"

namespace zachet::clearing {
namespace {

using ledger::amount;

class ClearingReportTest : public ::testing::Test {
 protected:
  // The braces evaluate from left to right, so the debtor's name is interned before the
  // creditor's.
  void add(std::string_view debtor, amount sum, std::string_view creditor) {
    ledger_.append_debt({names_.intern(debtor), sum, names_.intern(creditor)});
  }
  // A cycle A-B-C, a tail D->A, a debt to itself and a zero debt.
  void add_sample() {
    add("A", 5, "B");
    add("B", 3, "C");
    add("C", 4, "A");
    add("D", 2, "A");
    add("A", 3, "A");
    add("B", 0, "C");
  }
  // Joins the blocks the writer hands out and counts them, along with the name conversions. The
  // angle brackets prove that the table shows converted names and not the ledger's own. The
  // counters add up over calls within one test.
  std::string lines(const Clearing& clearing) {
    std::string out;
    write_changed_debts(
        names_, ledger_, clearing,
        [&](std::string_view name) {
          ++conversions_;
          std::string text = "<";
          text.append(name);
          text += '>';
          return text;
        },
        [&](std::string_view text) {
          out += text;
          ++blocks_;
          if (text.empty() || text.back() != '\n') every_block_ends_a_line_ = false;
        });
    return out;
  }

  // The check and the net debt are worked out afresh from the ledger and the cancellations, so a
  // damaged clearing gives a matching summary.
  std::string summary(const Clearing& clearing) {
    return clearing_summary(clearing, check_clearing(names_, ledger_, clearing),
                            net_internal_debt(names_, ledger_, clearing));
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
  int conversions_ = 0;
  int blocks_ = 0;
  bool every_block_ends_a_line_ = true;
};

TEST_F(ClearingReportTest, OneLinePerChangedDebtInLedgerOrder) {
  add_sample();
  const Clearing clearing = clear_debts(names_, ledger_);
  EXPECT_EQ(lines(clearing),
            "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
            "1\t<A>\t<B>\t5\t3\t2\n"
            "2\t<B>\t<C>\t3\t3\t0\n"
            "3\t<C>\t<A>\t4\t3\t1\n");
  EXPECT_EQ(conversions_, 3);  // once per firm shown; D never is
}

TEST_F(ClearingReportTest, SummaryCountsTotalsAndSelfCheck) {
  add_sample();
  // The cycle is limited by B's 3 to C, so three debts give 3 each, 9 in all. The total of 14 is 5
  // + 3 + 4 + 2; the self debt and the zero debt stay out of it.
  const Clearing clearing = clear_debts(names_, ledger_);
  // Nets over the debts taking part: A +1, B +2, C -1, D -2, kept by the clearing.
  EXPECT_EQ(summary(clearing),
            "debts taking part: 4 (left out: 1 zero, 0 negative, 1 owed to the debtor itself)\n"
            "firms taking part: 4 of 4\n"
            "groups of firms that owe each other in a circle: 1 (the largest: 3 firms, 3 debts)\n"
            "total debt: 14\n"
            "total cancelled: 9 (64.29%)\n"  // 64.2857...
            "total remaining: 5\n"
            "net internal debt: 3 before, 3 after (the sum of positive net positions)\n"
            "self-check: passed, the net position of each of the 4 firms is the same before and "
            "after\n");
}

TEST_F(ClearingReportTest, EmptyLedgerHasNoLinesAndANoughtShare) {
  const Clearing clearing = clear_debts(names_, ledger_);
  // With no changed debt not even the header is written, and the share of a zero total is 0
  // instead of a division by zero.
  EXPECT_EQ(lines(clearing), "");
  EXPECT_EQ(blocks_, 0);
  const std::string text = summary(clearing);
  EXPECT_NE(text.find("total cancelled: 0 (0.00%)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("in a circle: 0\n"), std::string::npos) << text;
}

TEST_F(ClearingReportTest, LongReportsComeInBlocksOfWholeLines) {
  // One cycle through 60,000 firms, cancelled in full: about 1.6 MB of lines.
  constexpr int kFirms = 60'000;
  // The remainder turns the last creditor, number 60,000, back into F0, which closes the cycle.
  const auto firm = [](int i) {
    std::string name = "F";
    name += std::to_string(i % kFirms);
    return name;
  };
  for (int i = 0; i < kFirms; ++i) add(firm(i), 7, firm(i + 1));
  const std::string out = lines(clear_debts(names_, ledger_));
  EXPECT_GE(blocks_, 2);
  EXPECT_TRUE(every_block_ends_a_line_);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), kFirms + 1);  // and the header
  // Each firm appears twice, as debtor and as creditor, but its name is converted once.
  EXPECT_EQ(conversions_, kFirms);
}

// The share is rounded to the nearest hundredth, and two equal debts are
// told apart by their lines.
TEST_F(ClearingReportTest, TheReportRoundsSharesAndNamesTheLines) {
  // In the second case F0's 100 is the limit: of the two equal debts the earlier gives its full 60
  // and the later the other 40. In the third, one amount cannot exceed 32767, so 199,998 is built
  // from seven debts beside the cycle of 1 and 1.
  const struct {
    const char* what;
    std::vector<std::array<int, 3>> debts;  // debtor, sum, creditor as firm numbers
    std::string lines;
    std::string share;
  } cases[] = {
      {"200 of 300",
       {{0, 100, 1}, {1, 100, 0}, {0, 100, 2}},
       "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
       "1\t<F0>\t<F1>\t100\t100\t0\n"
       "2\t<F1>\t<F0>\t100\t100\t0\n",
       "total cancelled: 200 (66.67%)\n"},
      {"200 of 220, two equal debts",
       {{0, 100, 1}, {1, 60, 0}, {1, 60, 0}},
       "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
       "1\t<F0>\t<F1>\t100\t100\t0\n"
       "2\t<F1>\t<F0>\t60\t60\t0\n"
       "3\t<F1>\t<F0>\t60\t40\t20\n",
       "total cancelled: 200 (90.91%)\n"},
      {"1 of 200000: below half a hundredth",
       {{0, 1, 1},
        {1, 1, 0},
        {2, 32767, 3},
        {2, 32767, 3},
        {2, 32767, 3},
        {2, 32767, 3},
        {2, 32767, 3},
        {2, 32767, 3},
        {2, 3396, 3}},
       "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
       "1\t<F0>\t<F1>\t1\t1\t0\n"
       "2\t<F1>\t<F0>\t1\t1\t0\n",
       "total cancelled: 2 (0.00%)\n"},  // 2 of 200,000: 0.001%
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are emptied together because the debts hold ids from these names, and the line numbers
    // must start at 1 again.
    names_ = {};
    ledger_ = {};
    const auto firm = [](int number) {
      std::string name = "F";
      // One character holds the number, so firm numbers must stay within 0 to 9.
      name += static_cast<char>('0' + number);
      return name;
    };
    for (const auto& [debtor, sum, creditor] : c.debts)
      add(firm(debtor), static_cast<amount>(sum), firm(creditor));
    const Clearing clearing = clear_debts(names_, ledger_);
    EXPECT_EQ(lines(clearing), c.lines);
    const std::string text = summary(clearing);
    EXPECT_NE(text.find(c.share), std::string::npos) << text;
  }
  EXPECT_EQ(share_hundredths(1, 20'000), 1);  // half a hundredth goes up
  // 99,995 of 100,000 is 9999.5 hundredths of a percent, which rounds up to a full 100.00%.
  EXPECT_EQ(share_hundredths(99'995, 100'000), 10'000);
  EXPECT_EQ(share_hundredths(5, 0), 0);
}

// One entry of the sample's cancellations, 3, 3, 3, 0, 0, 0, is replaced by another value; the
// last two fields are the counts the check must then report. A wrong entry shifts the nets of both
// its firms, but on a self debt the two shifts fall on one firm and cancel out, so only the range
// count shows it.
struct Tampering {
  const char* name;
  std::size_t position;
  amount cancelled;
  std::size_t firms_changed;
  std::size_t out_of_range;
};

class SelfCheck : public ClearingReportTest, public ::testing::WithParamInterface<Tampering> {};

// The check reads only the ledger and the cancellations, so it catches a
// wrong clearing, whoever made it.
TEST_P(SelfCheck, CatchesAWrongCancellation) {
  add_sample();
  Clearing clearing = clear_debts(names_, ledger_);
  const Tampering& wrong = GetParam();
  // Worked out before the entry is overwritten, as it needs the old value. Out-of-range entries
  // count in the check's sum too: 6 in place of the first 3 gives 9 - 3 + 6 = 12, while the
  // clearing still claims 9.
  const std::int64_t total =
      clearing.total_cancelled - clearing.cancelled[wrong.position] + wrong.cancelled;
  clearing.cancelled[wrong.position] = wrong.cancelled;
  const ClearingCheck check = check_clearing(names_, ledger_, clearing);
  EXPECT_EQ(check.firms, 4u);
  EXPECT_EQ(check.firms_changed, wrong.firms_changed);
  EXPECT_EQ(check.out_of_range, wrong.out_of_range);
  EXPECT_EQ(check.total_cancelled, total);
  EXPECT_FALSE(check.passed(clearing));
  EXPECT_NE(clearing_summary(clearing, check, net_internal_debt(names_, ledger_, clearing))
                .find("self-check: FAILED: "),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Clearings, SelfCheck,
    ::testing::Values(Tampering{"OnTheTail", 3, 1, 2, 0}, Tampering{"OnASelfDebt", 4, 1, 0, 1},
                      Tampering{"PastTheDebt", 0, 6, 2, 1}, Tampering{"OnAZeroDebt", 5, 1, 2, 1},
                      Tampering{"Negative", 1, -1, 2, 1}, Tampering{"TooLittle", 2, 2, 2, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ClearingReportTest, SelfCheckCatchesATotalThatDoesNotAddUp) {
  add_sample();
  Clearing clearing = clear_debts(names_, ledger_);
  // The cancellations themselves stay right, so the claimed 10 against the counted 9 is the one
  // thing that can fail the check.
  clearing.total_cancelled += 1;
  const ClearingCheck check = check_clearing(names_, ledger_, clearing);
  EXPECT_EQ(check.firms_changed, 0u);
  EXPECT_EQ(check.out_of_range, 0u);
  EXPECT_FALSE(check.passed(clearing));
  const std::string text =
      clearing_summary(clearing, check, net_internal_debt(names_, ledger_, clearing));
  // The search runs from the end because the first line of the summary already contains the
  // letters in the word itself.
  EXPECT_EQ(text.substr(text.rfind("self")),
            "self-check: FAILED: 0 firms' net position changed, 0 cancellations out of range, the "
            "cancellations add up to 9\n");
}

}  // namespace
}  // namespace zachet::clearing
