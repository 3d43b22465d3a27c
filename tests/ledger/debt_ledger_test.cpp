#include "ledger/debt_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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
  std::string text_of(const Debt& f) const {
    return std::string(names_.text(f.debtor)) + "," + std::to_string(f.sum) + "," +
           std::string(names_.text(f.creditor));
  }
  // The ledger as "debtor,sum,creditor" texts in ledger order.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    ledger_.list_debts([&](const Debt& f) {
      out.push_back(text_of(f));
      return true;
    });
    return out;
  }
  // The same as "debtor,sum,creditor@arrival|tail", from `ledger`.
  std::vector<std::string> arrivals(const DebtLedger& ledger) const {
    std::vector<std::string> out;
    ledger.list_debts_with_arrivals([&](const Debt& f, std::string_view tail, std::size_t a) {
      out.push_back(text_of(f) + "@" + std::to_string(a) + "|" + std::string(tail));
      return true;
    });
    return out;
  }
  std::vector<std::string> arrivals() const { return arrivals(ledger_); }

  FirmNames names_;
  DebtLedger ledger_;
};

using Texts = std::vector<std::string>;

TEST_F(DebtLedgerTest, AppendsKeepFileOrderAndNumberTheirArrivals) {
  EXPECT_EQ(contents(), Texts{});
  ledger_.append_debt(fact("A", 1, "B"));
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.append_debt(fact("A", 3, "E"));
  EXPECT_EQ(arrivals(), (Texts{"A,1,B@0|", "C,2,D@1|", "A,3,E@2|"}));
  EXPECT_EQ(ledger_.size(), 3u);
}

// A moved debt leaves its place, wherever it stood: the only one, the first,
// the last, one moved before; appends still go after the last of the rest.
TEST_F(DebtLedgerTest, MovesGoToTheFrontAndAppendsAfterTheRest) {
  ledger_.append_debt(fact("A", 1, "B"));
  ledger_.repost_debt(0, 5);  // the only debt
  EXPECT_EQ(arrivals(), (Texts{"A,5,B@0|"}));
  ledger_.append_debt(fact("A", 2, "C"));
  EXPECT_EQ(arrivals(), (Texts{"A,5,B@0|", "A,2,C@1|"}));

  ledger_.append_debt(fact("X", 3, "Y"));
  ledger_.repost_debt(2, 4);  // the last debt
  ledger_.append_debt(fact("V", 6, "Y"));
  EXPECT_EQ(arrivals(), (Texts{"X,4,Y@2|", "A,5,B@0|", "A,2,C@1|", "V,6,Y@3|"}));

  ledger_.repost_debt(2, 4);  // already the front one
  EXPECT_EQ(arrivals(), (Texts{"X,4,Y@2|", "A,5,B@0|", "A,2,C@1|", "V,6,Y@3|"}));
  ledger_.repost_debt(0, 7);  // moved before, now behind another moved debt
  EXPECT_EQ(arrivals(), (Texts{"A,7,B@0|", "X,4,Y@2|", "A,2,C@1|", "V,6,Y@3|"}));
  ledger_.repost_debt(3, 8);  // the last of the rest, after a moved one
  EXPECT_EQ(arrivals(), (Texts{"V,8,Y@3|", "A,7,B@0|", "X,4,Y@2|", "A,2,C@1|"}));
  EXPECT_EQ(ledger_.size(), 4u);
}

TEST_F(DebtLedgerTest, ChangedSumsStayInPlace) {
  ledger_.append_debt(fact("A", 5, "B"));
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.append_debt(fact("A", 3, "D"));
  ledger_.append_debt(fact("A", 4, "B"));
  ledger_.repost_debt(2, 3);
  std::vector<amount> seen;
  ledger_.change_sums([&](const Debt& debt) {
    seen.push_back(debt.sum);
    return static_cast<amount>(debt.sum == 2 ? 0 : debt.sum * 10);
  });
  EXPECT_EQ(seen, (std::vector<amount>{3, 5, 2, 4}));  // ledger order
  EXPECT_EQ(arrivals(), (Texts{"A,30,D@2|", "A,50,B@0|", "C,0,D@1|", "A,40,B@3|"}));
  // A later move takes the debt with its changed sum.
  ledger_.repost_debt(0, 49);
  EXPECT_EQ(contents(), (Texts{"A,49,B", "A,30,D", "C,0,D", "A,40,B"}));
}

// What a line held behind its fact moves with the debt when the posting
// moves it, and never to another debt; a copy keeps its own.
TEST_F(DebtLedgerTest, TailsStayWithTheirDebts) {
  ledger_.append_debt(fact("A", 1, "B"), "db_dan(\"X\",1,\"Y\")");
  ledger_.append_debt(fact("C", 2, "D"));
  ledger_.append_debt(fact("A", 3, "E"), " note\r");
  ledger_.repost_debt(2, 0);
  EXPECT_EQ(arrivals(), (Texts{"A,0,E@2| note\r", "A,1,B@0|db_dan(\"X\",1,\"Y\")", "C,2,D@1|"}));
  const DebtLedger copy = ledger_;

  ledger_.repost_debt(1, 9);
  ledger_.append_debt(fact("H", 5, "I"));
  EXPECT_EQ(arrivals(),
            (Texts{"C,9,D@1|", "A,0,E@2| note\r", "A,1,B@0|db_dan(\"X\",1,\"Y\")", "H,5,I@3|"}));
  EXPECT_EQ(arrivals(copy),
            (Texts{"A,0,E@2| note\r", "A,1,B@0|db_dan(\"X\",1,\"Y\")", "C,2,D@1|"}));
  std::vector<std::string> tails;
  ledger_.list_debts_with_tails([&](const Debt&, std::string_view tail) {
    tails.emplace_back(tail);
    return true;
  });
  EXPECT_EQ(tails, (Texts{"", " note\r", "db_dan(\"X\",1,\"Y\")", ""}));
}

// A part numbered by names of its own joins the ledger after what it
// holds, in the part's ledger order (moved debts first) with its tails,
// each firm renumbered into the ledger's names.
TEST_F(DebtLedgerTest, APartAppendedRenumberedKeepsItsOrderAndTails) {
  ledger_.append_debt(fact("A", 1, "B"), " a\r");
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "a debt of the part moved" : "the part by arrival");
    DebtLedger ledger = ledger_;
    FirmNames part_names;
    DebtLedger part;
    part.append_debt({part_names.intern("C"), 2, part_names.intern("A")}, " c\r");
    part.append_debt({part_names.intern("B"), 3, part_names.intern("D")});
    if (moved) part.repost_debt(1, 4);
    std::vector<FirmId> ids;
    for (const char* name : {"C", "A", "B", "D"}) ids.push_back(names_.intern(name));
    ledger.append_renumbered(part, ids);
    EXPECT_EQ(arrivals(ledger), moved ? (Texts{"A,1,B@0| a\r", "B,4,D@1|", "C,2,A@2| c\r"})
                                      : (Texts{"A,1,B@0| a\r", "C,2,A@1| c\r", "B,3,D@2|"}));
  }
}

// Appends and moves interleaved, checked against a plain list: order,
// arrivals, tails and size; and every enumeration can be abandoned.
TEST_F(DebtLedgerTest, ManyMovesKeepOrderArrivalsAndTails) {
  std::vector<std::string> model;  // "debtor,sum,C@arrival|tail"
  std::vector<amount> sums;        // by arrival
  std::vector<std::string> tails;  // by arrival
  auto line = [&](std::size_t a) {
    return std::string(a % 3 == 0 ? "A" : "B") + "," + std::to_string(sums[a]) + ",C@" +
           std::to_string(a) + "|" + tails[a];
  };
  for (int i = 0; i < 400; ++i) {
    if (i % 5 == 2 && !sums.empty()) {
      // Now the last arrival, now the front one, now one in between.
      const std::size_t a = i % 3 == 0 ? sums.size() - 1 : (i * 7919) % sums.size();
      const std::string old = line(a);
      sums[a] = static_cast<amount>(sums[a] + 1);
      ledger_.repost_debt(a, sums[a]);
      model.erase(std::find(model.begin(), model.end(), old));
      model.insert(model.begin(), line(a));
    } else {
      const std::size_t a = sums.size();
      sums.push_back(static_cast<amount>(i % 7));
      tails.push_back(i % 4 == 0 ? std::to_string(i) : std::string());
      ledger_.append_debt(fact(a % 3 == 0 ? "A" : "B", sums[a], "C"), tails[a]);
      model.push_back(line(a));
    }
  }
  EXPECT_EQ(arrivals(), model);
  EXPECT_EQ(ledger_.size(), model.size());
  for (const std::size_t stop_after : {std::size_t{1}, model.size() / 2}) {
    std::size_t visited = 0;
    ledger_.list_debts([&](const Debt&) { return ++visited < stop_after; });
    EXPECT_EQ(visited, stop_after);
  }
}

}  // namespace
}  // namespace zachet::ledger
