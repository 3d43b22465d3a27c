#include "ledger/debt_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zachet::ledger {
namespace {

class DebtLedgerTest : public ::testing::Test {
 protected:
  Debt fact(std::string_view debtor, amount sum, std::string_view creditor) {
    return {names_.intern(debtor), sum, names_.intern(creditor)};
  }
  // The ledger as "debtor,sum,creditor" texts in ledger order.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    ledger_.list_debts([&](const Debt& f) {
      out.push_back(std::string(names_.text(f.debtor)) + "," + std::to_string(f.sum) + "," +
                    std::string(names_.text(f.creditor)));
      return true;
    });
    return out;
  }
  std::vector<std::string> debts_of(std::string_view debtor) {
    std::vector<std::string> out;
    ledger_.find_debt(names_.intern(debtor), [&](amount sum, FirmId creditor) {
      out.push_back(std::to_string(sum) + "," + std::string(names_.text(creditor)));
      return true;
    });
    return out;
  }

  FirmNames names_;
  DebtLedger ledger_;
};

using Texts = std::vector<std::string>;

TEST_F(DebtLedgerTest, AppendsKeepFileOrderAndLookupsFollowIt) {
  ledger_.append_debt(fact("A", 1, "B"));
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.append_debt(fact("A", 3, "E"));
  EXPECT_EQ(contents(), (Texts{"A,1,B", "C,2,D", "A,3,E"}));
  EXPECT_EQ(debts_of("A"), (Texts{"1,B", "3,E"}));
  EXPECT_EQ(debts_of("B"), Texts{});
  EXPECT_EQ(debts_of("nobody"), Texts{});
  EXPECT_FALSE(ledger_.owes_anything(names_.intern("E")));
}

TEST_F(DebtLedgerTest, InsertIntoEmptyThenAppend) {
  ledger_.insert_debt(fact("A", 1, "B"));
  ledger_.append_debt(fact("A", 2, "C"));
  ledger_.insert_debt(fact("A", 3, "D"));
  EXPECT_EQ(contents(), (Texts{"A,3,D", "A,1,B", "A,2,C"}));
  EXPECT_EQ(debts_of("A"), (Texts{"3,D", "1,B", "2,C"}));
}

TEST_F(DebtLedgerTest, RemovingTheOnlyAndTheLastEntry) {
  ledger_.append_debt(fact("A", 1, "B"));
  EXPECT_TRUE(ledger_.remove_debt(fact("A", 1, "B")));
  EXPECT_EQ(contents(), Texts{});
  EXPECT_EQ(ledger_.size(), 0u);
  ledger_.append_debt(fact("X", 1, "Y"));
  ledger_.insert_debt(fact("W", 1, "Y"));
  EXPECT_EQ(contents(), (Texts{"W,1,Y", "X,1,Y"}));

  ledger_.append_debt(fact("X", 2, "Z"));
  EXPECT_TRUE(ledger_.remove_debt(fact("X", 2, "Z")));  // the last entry
  ledger_.append_debt(fact("V", 3, "Y"));
  EXPECT_EQ(contents(), (Texts{"W,1,Y", "X,1,Y", "V,3,Y"}));
  EXPECT_EQ(debts_of("X"), (Texts{"1,Y"}));
}

TEST_F(DebtLedgerTest, RemoveTakesTheIdenticalFactNearerTheHead) {
  ledger_.append_debt(fact("A", 5, "B"));
  ledger_.append_debt(fact("A", 7, "B"));
  ledger_.append_debt(fact("A", 5, "B"));
  ledger_.insert_debt(fact("Q", 5, "B"));
  EXPECT_TRUE(ledger_.remove_debt(fact("A", 5, "B")));
  EXPECT_EQ(contents(), (Texts{"Q,5,B", "A,7,B", "A,5,B"}));
  EXPECT_FALSE(ledger_.remove_debt(fact("A", 6, "B")));  // no such amount: nothing changes
  EXPECT_FALSE(ledger_.remove_debt(fact("A", 7, "C")));
  EXPECT_EQ(contents(), (Texts{"Q,5,B", "A,7,B", "A,5,B"}));
}

TEST_F(DebtLedgerTest, PairLookupGivesTheFirstInLedgerOrder) {
  ledger_.append_debt(fact("A", 5, "C"));
  ledger_.append_debt(fact("A", 7, "B"));
  ledger_.append_debt(fact("A", 9, "B"));
  EXPECT_EQ(ledger_.find_pair_debt(names_.intern("A"), names_.intern("B")), 7);
  ledger_.insert_debt(fact("A", 1, "B"));
  EXPECT_EQ(ledger_.find_pair_debt(names_.intern("A"), names_.intern("B")), 1);
  EXPECT_EQ(ledger_.find_pair_debt(names_.intern("B"), names_.intern("A")), std::nullopt);
}

TEST_F(DebtLedgerTest, ChangedSumsStayInPlaceInBothOrders) {
  ledger_.append_debt(fact("A", 5, "B"));
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.insert_debt(fact("A", 3, "D"));
  ledger_.append_debt(fact("A", 4, "B"));
  std::vector<amount> seen;
  ledger_.change_sums([&](const Debt& debt) {
    seen.push_back(debt.sum);
    return static_cast<amount>(debt.sum == 2 ? 0 : debt.sum * 10);
  });
  EXPECT_EQ(seen, (std::vector<amount>{3, 5, 2, 4}));  // ledger order
  EXPECT_EQ(contents(), (Texts{"A,30,D", "A,50,B", "C,0,D", "A,40,B"}));
  EXPECT_EQ(debts_of("A"), (Texts{"30,D", "50,B", "40,B"}));
  EXPECT_EQ(ledger_.find_pair_debt(names_.intern("A"), names_.intern("B")), 50);
  // Lookups and removals go by the new sums.
  EXPECT_FALSE(ledger_.remove_debt(fact("A", 5, "B")));
  EXPECT_TRUE(ledger_.remove_debt(fact("A", 50, "B")));
  EXPECT_EQ(contents(), (Texts{"A,30,D", "C,0,D", "A,40,B"}));
}

TEST_F(DebtLedgerTest, NamesDifferingInCaseOrTrailingBlankAreOtherFirms) {
  ledger_.append_debt(fact("Firm", 1, "x"));
  EXPECT_EQ(debts_of("firm"), Texts{});
  EXPECT_EQ(debts_of("Firm "), Texts{});
  EXPECT_EQ(debts_of("Firm"), (Texts{"1,x"}));
}

TEST_F(DebtLedgerTest, ManyChangesKeepBothOrdersConsistent) {
  // Interleaved inserts, appends and removals checked against a plain list.
  std::vector<std::string> model;
  for (int i = 0; i < 300; ++i) {
    const std::string debtor = i % 3 == 0 ? "A" : "B";
    const amount sum = static_cast<amount>(i % 7);
    if (i % 5 == 0) {
      ledger_.insert_debt(fact(debtor, sum, "C"));
      model.insert(model.begin(), debtor + "," + std::to_string(sum) + ",C");
    } else if (i % 5 == 1) {
      const std::string target = debtor + "," + std::to_string(sum) + ",C";
      const auto it = std::find(model.begin(), model.end(), target);
      EXPECT_EQ(ledger_.remove_debt(fact(debtor, sum, "C")), it != model.end());
      if (it != model.end()) model.erase(it);
    } else {
      ledger_.append_debt(fact(debtor, sum, "C"));
      model.push_back(debtor + "," + std::to_string(sum) + ",C");
    }
  }
  EXPECT_EQ(contents(), model);
  Texts model_a;
  for (const auto& m : model)
    if (m[0] == 'A') model_a.push_back(m.substr(2));
  EXPECT_EQ(debts_of("A"), model_a);
  EXPECT_EQ(ledger_.size(), model.size());
}

// What a line held behind its fact moves with the debt when the posting
// moves it, and goes with it when it is removed, never to an entry that
// takes its place.
TEST_F(DebtLedgerTest, TailsStayWithTheirDebts) {
  auto with_tails = [this](const DebtLedger& ledger) {
    std::vector<std::string> out;
    ledger.list_debts_with_tails([&](const Debt& f, std::string_view tail) {
      out.push_back(std::string(names_.text(f.debtor)) + "," + std::to_string(f.sum) + "," +
                    std::string(names_.text(f.creditor)) + "|" + std::string(tail));
      return true;
    });
    return out;
  };
  ledger_.append_debt(fact("A", 1, "B"), "db_dan(\"X\",1,\"Y\")");
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.append_debt(fact("A", 3, "E"), " note\r");
  EXPECT_TRUE(ledger_.repost_debt(fact("A", 3, "E"), 0));
  EXPECT_FALSE(ledger_.repost_debt(fact("A", 3, "E"), 0));  // no longer there
  EXPECT_EQ(with_tails(ledger_), (Texts{"A,0,E| note\r", "A,1,B|db_dan(\"X\",1,\"Y\")", "C,2,D|"}));
  EXPECT_EQ(debts_of("A"), (Texts{"0,E", "1,B"}));
  const DebtLedger copy = ledger_;

  EXPECT_TRUE(ledger_.remove_debt(fact("A", 1, "B")));
  ledger_.insert_debt(fact("F", 4, "G"));  // reuses the entry just freed
  ledger_.append_debt(fact("H", 5, "I"));
  EXPECT_EQ(with_tails(ledger_), (Texts{"F,4,G|", "A,0,E| note\r", "C,2,D|", "H,5,I|"}));
  EXPECT_EQ(with_tails(copy), (Texts{"A,0,E| note\r", "A,1,B|db_dan(\"X\",1,\"Y\")", "C,2,D|"}));
}

// Reposting among appends, inserts and removals keeps both orders and every
// tail, checked against a plain list.
TEST_F(DebtLedgerTest, RepostingKeepsBothOrdersAndTails) {
  struct Line {
    std::string debtor;
    amount sum;
    std::string tail;
  };
  std::vector<Line> model;
  auto text = [](const Line& l) { return l.debtor + "," + std::to_string(l.sum) + ",C"; };
  for (int i = 0; i < 400; ++i) {
    const std::string debtor = i % 3 == 0 ? "A" : "B";
    const amount sum = static_cast<amount>(i % 7);
    const std::string tail = i % 4 == 0 ? std::to_string(i) : std::string();
    const auto first = std::find_if(model.begin(), model.end(), [&](const Line& l) {
      return l.debtor == debtor && l.sum == sum;
    });
    switch (i % 5) {
      case 0:
        ledger_.insert_debt(fact(debtor, sum, "C"));
        model.insert(model.begin(), {debtor, sum, ""});
        break;
      case 1:
        EXPECT_EQ(ledger_.remove_debt(fact(debtor, sum, "C")), first != model.end());
        if (first != model.end()) model.erase(first);
        break;
      case 2: {
        const amount new_sum = static_cast<amount>(sum + 1);
        EXPECT_EQ(ledger_.repost_debt(fact(debtor, sum, "C"), new_sum), first != model.end());
        if (first != model.end()) {
          Line moved = *first;
          moved.sum = new_sum;
          model.erase(first);
          model.insert(model.begin(), moved);
        }
        break;
      }
      default:
        ledger_.append_debt(fact(debtor, sum, "C"), tail);
        model.push_back({debtor, sum, tail});
    }
  }
  std::vector<std::string> got;
  ledger_.list_debts_with_tails([&](const Debt& f, std::string_view tail) {
    got.push_back(std::string(names_.text(f.debtor)) + "," + std::to_string(f.sum) + ",C" +
                  std::string(tail));
    return true;
  });
  Texts want;
  Texts want_a;
  for (const Line& l : model) {
    want.push_back(text(l) + l.tail);
    if (l.debtor == "A") want_a.push_back(std::to_string(l.sum) + ",C");
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(debts_of("A"), want_a);
  EXPECT_EQ(ledger_.size(), model.size());
}

}  // namespace
}  // namespace zachet::ledger
