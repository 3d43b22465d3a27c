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
  const ledger::FirmId z = names.intern("Z"), y = names.intern("Y"), x = names.intern("X"),
                       w = names.intern("W");
  names.intern("never in a debt");
  ledger.append_debt({z, 10, y});
  ledger.append_debt({x, 10, y});
  ledger.append_debt({w, 0, z});
  ledger.repost_debt(2, 0);
  // W: owes 0, owed 0; Z: owes 10, owed 0; Y: owes 0, owed 20; X: owes 10, owed 0.
  const std::vector<FirmTotals> appearance = firm_totals(names, ledger);
  ASSERT_EQ(appearance.size(), 4u);
  EXPECT_EQ(appearance[0], (FirmTotals{w, 0, 0, 1}));
  EXPECT_EQ(appearance[1], (FirmTotals{z, 10, 0, 2}));
  EXPECT_EQ(appearance[2], (FirmTotals{y, 0, 20, 2}));
  EXPECT_EQ(appearance[3], (FirmTotals{x, 10, 0, 1}));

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

  ledger::FirmNames same;
  ledger::DebtLedger twice;
  const ledger::FirmId lower = same.intern("b"), upper = same.intern("B"),
                       again = same.intern("B ");
  twice.append_debt({lower, 1, upper});
  twice.append_debt({again, 1, upper});
  std::vector<FirmTotals> by_name = firm_totals(same, twice);
  sort_firms(by_name, same, FirmOrder::name);
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name[0].firm, upper);  // bytes: "B" < "B " < "b"
  EXPECT_EQ(by_name[1].firm, again);
  EXPECT_EQ(by_name[2].firm, lower);
}

TEST(FirmsTable, NameOrderIsByTheUnsignedBytes) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  const ledger::FirmId cyrillic = names.intern(cp866(u8"Я")), latin = names.intern("z"),
                       box = names.intern("\xB3"), yo = names.intern(cp866(u8"ё"));
  ledger.append_debt({cyrillic, 1, latin});
  ledger.append_debt({yo, 1, box});
  std::vector<FirmTotals> firms = firm_totals(names, ledger);
  sort_firms(firms, names, FirmOrder::name);
  ASSERT_EQ(firms.size(), 4u);
  EXPECT_EQ(firms[0].firm, latin);     // 0x7A
  EXPECT_EQ(firms[1].firm, cyrillic);  // 0x9F
  EXPECT_EQ(firms[2].firm, box);       // 0xB3
  EXPECT_EQ(firms[3].firm, yo);        // 0xF1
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
  EXPECT_EQ(firms[0], (FirmTotals{a, 2'293'690'000, -2'293'760'000, 2 * kDebts}));
  EXPECT_EQ(firms[0].net(), -4'587'450'000);
  EXPECT_EQ(firms[2], (FirmTotals{self, 5, 5, 1}));
  EXPECT_EQ(firms[2].net(), 0);
}

TEST(FirmsTable, NamesAreGlyphsSoNoneBreaksALineOrAField) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger.append_debt({names.intern("a\tb\nc"), 7, names.intern("\x1B[2J\x7F\xFF")});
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
  for (const char* other : {"", "Name", "net ", "owed", "appearance"})
    EXPECT_EQ(firm_order_from_text(other), std::nullopt) << other;
}

}  // namespace
}  // namespace zachet::sheets
