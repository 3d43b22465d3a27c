#include "sheets/firms_table.h"

#include <algorithm>

#include "base/decimal.h"
#include "text/cp866.h"

namespace zachet::sheets {

namespace {

constexpr std::uint32_t kNotSeen = ~std::uint32_t{0};

}  // namespace

std::vector<FirmTotals> firm_totals(const ledger::FirmNames& names,
                                    const ledger::DebtLedger& ledger) {
  std::vector<std::uint32_t> row_of(names.size(), kNotSeen);
  std::vector<FirmTotals> firms;
  auto row = [&](ledger::FirmId firm) -> FirmTotals& {
    std::uint32_t& at = row_of[firm.index];
    if (at == kNotSeen) {
      at = static_cast<std::uint32_t>(firms.size());
      firms.push_back({firm});
    }
    return firms[at];
  };
  ledger.list_debts([&](const ledger::Debt& debt) {
    FirmTotals& debtor = row(debt.debtor);
    debtor.owes += debt.sum;
    ++debtor.debts;
    FirmTotals& creditor = row(debt.creditor);
    creditor.owed += debt.sum;
    if (debt.creditor != debt.debtor) ++creditor.debts;
    return true;
  });
  return firms;
}

std::optional<FirmOrder> firm_order_from_text(std::string_view text) {
  if (text == "name") return FirmOrder::name;
  if (text == "net") return FirmOrder::net;
  if (text == "owes") return FirmOrder::owes;
  return std::nullopt;
}

void sort_firms(std::vector<FirmTotals>& firms, const ledger::FirmNames& names, FirmOrder order) {
  switch (order) {
    case FirmOrder::appearance:
      return;
    case FirmOrder::name:
      // Bytes compared unsigned, so Cyrillic sorts after Latin.
      std::stable_sort(firms.begin(), firms.end(), [&](const FirmTotals& a, const FirmTotals& b) {
        const std::string_view x = names.text(a.firm);
        const std::string_view y = names.text(b.firm);
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
              return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
            });
      });
      return;
    case FirmOrder::net:
      std::stable_sort(firms.begin(), firms.end(),
                       [](const FirmTotals& a, const FirmTotals& b) { return a.net() > b.net(); });
      return;
    case FirmOrder::owes:
      std::stable_sort(firms.begin(), firms.end(),
                       [](const FirmTotals& a, const FirmTotals& b) { return a.owes > b.owes; });
      return;
  }
}

std::string firms_table_text(const ledger::FirmNames& names, const std::vector<FirmTotals>& firms) {
  std::string out = "firm\towes\towed\tnet\tdebts\n";
  for (const FirmTotals& firm : firms) {
    out += text::utf8_from_cp866(names.text(firm.firm));
    out += '\t';
    base::append_decimal(out, firm.owes);
    out += '\t';
    base::append_decimal(out, firm.owed);
    out += '\t';
    base::append_decimal(out, firm.net());
    out += '\t';
    base::append_decimal(out, firm.debts);
    out += '\n';
  }
  return out;
}

std::string firms_table(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                        FirmOrder order) {
  std::vector<FirmTotals> firms = firm_totals(names, ledger);
  sort_firms(firms, names, order);
  return firms_table_text(names, firms);
}

}  // namespace zachet::sheets
