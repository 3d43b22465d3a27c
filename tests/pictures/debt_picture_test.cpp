/*
 * Checks what a picture consists of before it is drawn: the firms near a centre, and the style,
 * remaining sum and position of each debt. Each test fills the fixture's ledger, sets one part of
 * a request (a chain, the shown firms or the cancelled sums) and reads the result of make_picture.
 * Debts are named by their place in the facts, from zero, and firms by the order in which they are
 * first interned, so reordering the facts changes the expected values.
 */
#include "pictures/debt_picture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zachet::pictures {
namespace {

using ledger::amount;
using ledger::FirmId;

struct Fact {
  const char* debtor;
  amount sum;
  const char* creditor;
};

class DebtPicture : public ::testing::Test {
 protected:
  void add_all(const std::vector<Fact>& facts) {
    // Braces evaluate left to right, so a debtor is interned before its creditor: A, B, C in the
    // tests get ids 0, 1, 2.
    for (const Fact& fact : facts)
      ledger_.append_debt({names_.intern(fact.debtor), fact.sum, names_.intern(fact.creditor)});
  }
  // The result of find is used unchecked, so add_all must have interned the name first.
  FirmId firm(const char* name) const { return *names_.find(name); }
  std::vector<FirmId> firms(const std::vector<const char*>& chain) const {
    std::vector<FirmId> ids;
    for (const char* name : chain) ids.push_back(firm(name));
    return ids;
  }
  // The flags are indexed by firm id, so names come out in the order of interning, not of distance
  // from the centre.
  std::vector<std::string> shown_names(const std::vector<bool>& shown) const {
    std::vector<std::string> named;
    for (std::uint32_t f = 0; f < shown.size(); ++f)
      if (shown[f]) named.emplace_back(names_.text(FirmId{f}));
    return named;
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

// A path A -> B -> C -> D -> E: --around walks debts either way, by rounds.
TEST_F(DebtPicture, AroundTakesTheFirmsWithinDepthDebtsEitherWay) {
  add_all({{"A", 1, "B"}, {"B", 1, "C"}, {"C", 1, "D"}, {"D", 1, "E"}});
  struct Case {
    const char* centre;
    std::size_t depth;
    std::vector<std::string> shown;
  };
  // From C one round reaches B, which owes C, and D, which C owes; the second adds A and E. Depth
  // 0 leaves the centre alone, and a depth past the ends of the path adds nothing more.
  const Case cases[] = {
      {"C", 0, {"C"}},
      {"C", 1, {"B", "C", "D"}},
      {"C", 2, {"A", "B", "C", "D", "E"}},
      {"A", 2, {"A", "B", "C"}},  // A owes B, B owes C
      {"E", 1, {"D", "E"}},       // against the debts' direction
      {"E", 9, {"A", "B", "C", "D", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.centre) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(shown_names(firms_around(ledger_, names_.size(), firm(c.centre), c.depth)), c.shown);
  }
}

TEST_F(DebtPicture, AChainIsDrawnThickWithWhatItLeavesAndTheRestFaded) {
  add_all({{"A", 30, "B"}, {"A", 5, "B"}, {"B", 20, "C"}, {"X", 4, "A"}});
  PictureRequest request;
  request.chain = ChainDebts{{2, 0}, 20};  // C <- B <- A: the first of A's two debts to B
  const Picture picture = make_picture(names_, ledger_, request);
  ASSERT_EQ(picture.debts.size(), 4u);  // parallel debts stay two
  EXPECT_EQ(picture.debts[0].style, DebtStyle::chain);
  // What is left once the chain's 20 is taken: 30 - 20 = 10 here, and 20 - 20 = 0 for B's debt to
  // C.
  EXPECT_EQ(picture.debts[0].after, std::optional<amount>(10));
  // Both its firms are on the chain, but the style goes by the debt's position, and only 0 and 2
  // were asked for.
  EXPECT_EQ(picture.debts[1].style, DebtStyle::faded);
  EXPECT_EQ(picture.debts[2].style, DebtStyle::chain);
  EXPECT_EQ(picture.debts[2].after, std::optional<amount>(0));
  EXPECT_EQ(picture.debts[3].style, DebtStyle::faded);
  EXPECT_EQ(picture.chain_sum, std::optional<amount>(20));
  EXPECT_EQ(picture.faded_firms, (std::vector<bool>{false, false, false, true}));  // X
}

TEST_F(DebtPicture, AroundKeepsOnlyTheDebtsBetweenShownFirms) {
  add_all({{"A", 1, "B"}, {"B", 2, "C"}, {"C", 3, "D"}, {"B", 4, "B"}});
  PictureRequest request;
  request.shown = firms_around(ledger_, names_.size(), firm("B"), 1);
  const Picture picture = make_picture(names_, ledger_, request);
  std::vector<std::size_t> positions;
  for (const PictureDebt& debt : picture.debts) positions.push_back(debt.position);
  // Positions are those in the ledger and are not renumbered: C's debt to D, at 2, is left out
  // since D is two debts from B, while B's debt to itself keeps 3.
  EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(picture.firms, firms({"A", "B", "C"}));
}

TEST_F(DebtPicture, AClearingLabelsEveryDebtWithWhatItKeeps) {
  add_all({{"A", 5, "B"}, {"B", 3, "A"}, {"B", 2, "C"}});
  // One entry per debt in ledger order: 5 - 3 = 2, 3 - 3 = 0, and B's debt to C, with nothing
  // cancelled, keeps its 2.
  const std::vector<amount> cancelled{3, 3, 0};
  PictureRequest request;
  // The request holds only a pointer, so the vector must live until make_picture returns.
  request.cancelled = &cancelled;
  const Picture picture = make_picture(names_, ledger_, request);
  ASSERT_EQ(picture.debts.size(), 3u);
  EXPECT_EQ(picture.debts[0].after, std::optional<amount>(2));
  EXPECT_EQ(picture.debts[1].after, std::optional<amount>(0));
  EXPECT_EQ(picture.debts[2].after, std::optional<amount>(2));
  for (const PictureDebt& debt : picture.debts) EXPECT_EQ(debt.style, DebtStyle::cleared);
}

}  // namespace
}  // namespace zachet::pictures
