/*
 * Checks the table of what each firm owes and is owed. firm_totals gives one FirmTotals for each
 * firm that occurs in a debt, in order of first appearance; sort_firms reorders such a list in
 * place; and firms_table writes the result as tab-separated or aligned text, with names turned
 * from code page 866 into UTF-8 glyphs. The tests compare totals, sort orders in both directions
 * and exact output.
 */
#include "sheets/firms_table.h"

#include <gtest/gtest.h>

#include "ledger/fact_file.h"
#include "text/cp866.h"

namespace zachet::sheets {
namespace {

using text::cp866;

// The sample ledger of the README.
class SampleLedger : public ::testing::Test {
 protected:
  // Goes through db.txt lines and the loader, as a saved ledger would. If loading fails, the fatal
  // assertion keeps the test body from running.
  void SetUp() override {
    std::string db;
    auto debt = [&](std::string_view debtor, ledger::amount sum, std::string_view creditor) {
      ledger::append_fact_line(db, debtor, sum, creditor);
    };
    debt(cp866(u8"Альфа"), 500, cp866(u8"Бета"));
    debt(cp866(u8"Альфа"), 300, cp866(u8"Космос"));
    debt(cp866(u8"Бета"), 200, cp866(u8"Дельта"));
    debt(cp866(u8"Бета"), 100, cp866(u8"Эпсилон"));
    debt(cp866(u8"Космос"), 400, cp866(u8"Дельта"));
    debt(cp866(u8"Дельта"), 50, cp866(u8"Фобос"));
    debt(cp866(u8"Дельта"), 70, cp866(u8"Альфа"));
    debt(cp866(u8"Альфа"), 90, cp866(u8"Бета"));
    ASSERT_TRUE(ledger::load_fact_bytes(db, names_, ledger_).ok());
  }
  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

TEST_F(SampleLedger, EachOrderOfTheTable) {
  // Owes adds a firm's sums as debtor, owed its sums as creditor, and net is owed minus owes.
  // Альфа owes 500 + 300 + 90 = 890 and is owed 70, so its net is -820, over 3 + 1 = 4 debts.
  // Names ascend, while net and owes put the largest first. By appearance, a debt's debtor comes
  // before its creditor.
  const struct {
    FirmOrder order;
    std::string table;
  } cases[] = {
      {FirmOrder::appearance,
       "firm\towes\towed\tnet\tdebts\n"
       "Альфа\t890\t70\t-820\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Космос\t400\t300\t-100\t2\n"
       "Дельта\t120\t600\t480\t4\n"
       "Эпсилон\t0\t100\t100\t1\n"
       "Фобос\t0\t50\t50\t1\n"},
      {FirmOrder::name,
       "firm\towes\towed\tnet\tdebts\n"
       "Альфа\t890\t70\t-820\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Дельта\t120\t600\t480\t4\n"
       "Космос\t400\t300\t-100\t2\n"
       "Фобос\t0\t50\t50\t1\n"
       "Эпсилон\t0\t100\t100\t1\n"},
      {FirmOrder::net,
       "firm\towes\towed\tnet\tdebts\n"
       "Дельта\t120\t600\t480\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Эпсилон\t0\t100\t100\t1\n"
       "Фобос\t0\t50\t50\t1\n"
       "Космос\t400\t300\t-100\t2\n"
       "Альфа\t890\t70\t-820\t4\n"},
      {FirmOrder::owes,  // Эпсилон and Фобос tie at 0 and keep their order
       "firm\towes\towed\tnet\tdebts\n"
       "Альфа\t890\t70\t-820\t4\n"
       "Космос\t400\t300\t-100\t2\n"
       "Бета\t300\t590\t290\t4\n"
       "Дельта\t120\t600\t480\t4\n"
       "Эпсилон\t0\t100\t100\t1\n"
       "Фобос\t0\t50\t50\t1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    EXPECT_EQ(firms_table(names_, ledger_, c.order), c.table);
  }
}

TEST(FirmsTable, TiesKeepTheOrderOfFirstAppearanceInEverySort) {
  // Interned Z, Y, X, W; the ledger names them W, Z, Y, X once a debt moves to the front.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  // The declarators run left to right, so the names are interned as Z, Y, X, W, which is not the
  // ledger's order. A sort that settled ties by interning would give itself away.
  const ledger::FirmId z = names.intern("Z"), y = names.intern("Y"), x = names.intern("X"),
                       w = names.intern("W");
  // Interned but in no debt, so it gets no row: four totals are expected, not five.
  names.intern("never in a debt");
  ledger.append_debt({z, 10, y});
  ledger.append_debt({x, 10, y});
  ledger.append_debt({w, 0, z});
  // Moves W's debt from index 2 to the front, its sum still 0. The debts then read W to Z, Z to Y,
  // X to Y.
  ledger.repost_debt(2, 0);
  // W: owes 0, owed 0; Z: owes 10, owed 0; Y: owes 0, owed 20; X: owes 10, owed 0.
  const std::vector<FirmTotals> appearance = firm_totals(names, ledger);
  ASSERT_EQ(appearance.size(), 4u);
  EXPECT_EQ(appearance[0], (FirmTotals{w, 0, 0, 1}));
  EXPECT_EQ(appearance[1], (FirmTotals{z, 10, 0, 2}));
  EXPECT_EQ(appearance[2], (FirmTotals{y, 0, 20, 2}));
  EXPECT_EQ(appearance[3], (FirmTotals{x, 10, 0, 1}));

  // Sorts a fresh copy, so each order starts from first appearance; otherwise a tie would show
  // what the previous sort left behind.
  auto sorted = [&](FirmOrder order) {
    std::vector<FirmTotals> firms = appearance;
    sort_firms(firms, names, order);
    std::string text;
    for (const FirmTotals& f : firms) text += names.text(f.firm);
    return text;
  };
  EXPECT_EQ(sorted(FirmOrder::appearance), "WZYX");
  EXPECT_EQ(sorted(FirmOrder::net), "YWZX");   // 20, then 0, then Z and X at -10
  EXPECT_EQ(sorted(FirmOrder::owes), "ZXWY");  // Z and X at 10, then W and Y at 0

  // Turned around, ties still keep their order.
  auto reversed = [&](FirmOrder order) {
    std::vector<FirmTotals> firms = appearance;
    sort_firms(firms, names, order, true);
    std::string text;
    for (const FirmTotals& f : firms) text += names.text(f.firm);
    return text;
  };
  // Positions of appearance have no ties, so this order turns round completely. Net then climbs
  // from -10 to 20: Z and X still in that order, W, and Y last.
  EXPECT_EQ(reversed(FirmOrder::appearance), "XYZW");
  EXPECT_EQ(reversed(FirmOrder::net), "ZXWY");
  EXPECT_EQ(reversed(FirmOrder::owes), "WYZX");
  EXPECT_EQ(reversed(FirmOrder::name), "ZYXW");
}

// Names as a Russian reader orders them, each case a list given out of
// order (in UTF-8) and the order it must come in.
TEST(FirmsTable, NameOrderIsRussian) {
  const struct {
    const char* what;
    std::vector<std::string> given;
    std::vector<std::string> sorted;
  } cases[] = {
      {"\u0401 sorts with \u0415, not after \u042F",
       {"\u042F\u0431\u043B\u043E\u043A\u043E", "\u0401\u043B\u043A\u0430", "\u0416\u0443\u043A",
        "\u0415\u043B\u044C"},
       {"\u0401\u043B\u043A\u0430", "\u0415\u043B\u044C", "\u0416\u0443\u043A",
        "\u042F\u0431\u043B\u043E\u043A\u043E"}},
      {"letter case does not split the list",
       {"\u0432\u0435\u0433\u0430", "\u0411\u0435\u0442\u0430", "\u0430\u043B\u044C\u0444\u0430",
        "\u0413\u0430\u043C\u043C\u0430"},
       {"\u0430\u043B\u044C\u0444\u0430", "\u0411\u0435\u0442\u0430", "\u0432\u0435\u0433\u0430",
        "\u0413\u0430\u043C\u043C\u0430"}},
      {"a small letter before its capital; Cyrillic before Latin, as in Russian",
       {"\u0411", "\u0431", "B", "b"},
       {"\u0431", "\u0411", "b", "B"}},
      {"numbers by their value",
       {"\u0420-10", "\u0420-9", "\u0420-100", "\u0420-09"},
       // 09 and 9 are the same number: the bytes decide.
       {"\u0420-09", "\u0420-9", "\u0420-10", "\u0420-100"}},
      {"digits first, then Cyrillic, then Latin",
       {"\u0410\u0432\u0442\u043E", "Zeta", "1C", "alpha"},
       {"1C", "\u0410\u0432\u0442\u043E", "alpha", "Zeta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    // Names go in two to a debt, so the order of appearance is the given order. A list needs an
    // even number of names, as an odd last one would be left out, and only characters that code
    // page 866 has.
    for (std::size_t i = 0; i + 1 < c.given.size(); i += 2)
      ledger.append_debt({names.intern(*text::cp866_from_utf8(c.given[i])), 1,
                          names.intern(*text::cp866_from_utf8(c.given[i + 1]))});
    std::vector<FirmTotals> firms = firm_totals(names, ledger);
    sort_firms(firms, names, FirmOrder::name);
    std::vector<std::string> sorted;
    for (const FirmTotals& f : firms) sorted.push_back(text::utf8_from_cp866(names.text(f.firm)));
    // Ёлка comes before Ель because Ё counts as Е, the second letters are equal, and к precedes ь.
    // Letter case decides only between names otherwise equal, as with б and Б.
    EXPECT_EQ(sorted, c.sorted);
    // No two names of a list tie, so the reversed order is an exact mirror, with 9 now before 09.
    sort_firms(firms, names, FirmOrder::name, true);
    std::vector<std::string> reversed;
    for (const FirmTotals& f : firms) reversed.push_back(text::utf8_from_cp866(names.text(f.firm)));
    EXPECT_EQ(reversed, std::vector<std::string>(c.sorted.rbegin(), c.sorted.rend()));
  }
}

TEST_F(SampleLedger, TheTextFormatAlignsItsColumnsAndEndsWithTheTotals) {
  // Net reversed starts from the lowest. Names are padded by characters, not by UTF-8 bytes: Альфа
  // has 5 letters in 10 bytes and is filled up to the 7 of Эпсилон. Both totals are 1710 because
  // each debt counts once for its debtor and once for its creditor.
  EXPECT_EQ(firms_table(names_, ledger_, FirmOrder::net, true, FirmsFormat::text),
            "firm     owes  owed   net  debts\n"
            "\u0410\u043B\u044C\u0444\u0430     890    70  -820      4\n"
            "\u041A\u043E\u0441\u043C\u043E\u0441    400   300  -100      2\n"
            "\u0424\u043E\u0431\u043E\u0441       0    50    50      1\n"
            "\u042D\u043F\u0441\u0438\u043B\u043E\u043D     0   100   100      1\n"
            "\u0411\u0435\u0442\u0430      300   590   290      4\n"
            "\u0414\u0435\u043B\u044C\u0442\u0430    120   600   480      4\n"
            "total    1710  1710\n");
}

TEST(FirmsTable, TotalsPastThirtyTwoBitsAndADebtToItself) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  const ledger::FirmId a = names.intern("A"), b = names.intern("B"), self = names.intern("S");
  constexpr int kDebts = 70'000;  // 70,000 x 32767 passes 2^31
  for (int i = 0; i < kDebts; ++i) {
    ledger.append_debt({a, 32767, b});
    ledger.append_debt({b, -32768, a});
  }
  ledger.append_debt({self, 5, self});
  const std::vector<FirmTotals> firms = firm_totals(names, ledger);
  ASSERT_EQ(firms.size(), 3u);
  // Each sum alone is too large for a signed 32-bit integer: 70,000 x 32767 = 2,293,690,000 and
  // 70,000 x -32768 = -2,293,760,000. Being of opposite sign, they add up in the net, to
  // -4,587,450,000.
  EXPECT_EQ(firms[0], (FirmTotals{a, 2'293'690'000, -2'293'760'000, 2 * kDebts}));
  EXPECT_EQ(firms[0].net(), -4'587'450'000);
  // A debt to itself adds to both sums but counts as one debt.
  EXPECT_EQ(firms[2], (FirmTotals{self, 5, 5, 1}));
  EXPECT_EQ(firms[2].net(), 0);
}

TEST(FirmsTable, NamesAreGlyphsSoNoneBreaksALineOrAField) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger.append_debt({names.intern("a\tb\nc"), 7, names.intern("\x1B[2J\x7F\xFF")});
  // Tab, line feed and escape come out as the glyphs ○, ◙ and ←, so each firm keeps to one line of
  // five fields.
  EXPECT_EQ(firms_table(names, ledger, FirmOrder::appearance),
            "firm\towes\towed\tnet\tdebts\n"
            "a\u25CBb\u25D9c\t7\t0\t-7\t1\n"
            "\u2190[2J\u2302\u00A0\t0\t7\t7\t1\n");
  EXPECT_EQ(firms_table(ledger::FirmNames(), ledger::DebtLedger(), FirmOrder::net),
            "firm\towes\towed\tnet\tdebts\n");
}

TEST(FirmsTable, OrderNamesAsTyped) {
  EXPECT_EQ(firm_order_from_text("name"), FirmOrder::name);
  EXPECT_EQ(firm_order_from_text("net"), FirmOrder::net);
  EXPECT_EQ(firm_order_from_text("owes"), FirmOrder::owes);
  // The match is exact, with no folding of case or trimming of blanks. The order by appearance
  // exists in the enum but has no typed name, and owed is a column without an order.
  for (const char* other : {"", "Name", "net ", "owed", "appearance"})
    EXPECT_EQ(firm_order_from_text(other), std::nullopt) << other;
}

}  // namespace
}  // namespace zachet::sheets
