/*
 * Adds up a ledger's debts into one row per firm, orders the rows and writes them as a table.
 * firms_table runs the steps in turn: firm_totals walks the debts, sort_firms reorders the rows in
 * place, and one of two writers makes the text. A row holds a firm's id, not its name, so every
 * step must get the FirmNames that the ledger's ids index. Names stay in code page 866 until they
 * are written out, so sorting and width counting work on those bytes.
 */
#include "sheets/firms_table.h"

#include <algorithm>
#include <array>

#include "base/decimal.h"
#include "sheets/name_collation.h"
#include "text/cp866.h"

namespace zachet::sheets {

namespace {

// Marks a firm that has no row yet; row positions must stay below this value, the largest 32 bits
// hold.
constexpr std::uint32_t kNotSeen = ~std::uint32_t{0};

}  // namespace

std::vector<FirmTotals> firm_totals(const ledger::FirmNames& names,
                                    const ledger::DebtLedger& ledger) {
  // Indexed by firm id, so `names` must cover every id in the ledger. A name no debt mentions
  // keeps kNotSeen and gets no row.
  std::vector<std::uint32_t> row_of(names.size(), kNotSeen);
  std::vector<FirmTotals> firms;
  // Finds a firm's row or adds a zeroed one. The reference lasts only until the next call, as
  // push_back may move the rows; that is why the debtor's sums are finished before the creditor's
  // row is asked for.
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
    // A firm owing itself 7 gets owes 7, owed 7, net 0 and one debt, already counted on the
    // debtor's side.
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

void sort_firms(std::vector<FirmTotals>& firms, const ledger::FirmNames& names, FirmOrder order,
                bool reverse) {
  // Reversing swaps the arguments instead of turning the sorted list around: ties stay ties, so
  // two firms with net 5 keep their order either way.
  const auto sort = [&](auto before) {
    if (reverse)
      std::stable_sort(firms.begin(), firms.end(),
                       [&](const FirmTotals& a, const FirmTotals& b) { return before(b, a); });
    else
      std::stable_sort(firms.begin(), firms.end(), before);
  };
  switch (order) {
    case FirmOrder::appearance:
      // No comparison here: the rows must still stand as firm_totals made them.
      if (reverse) std::reverse(firms.begin(), firms.end());
      return;
    case FirmOrder::name: {
      // Each name's key made once; equal keys fall back to the bytes,
      // compared unsigned, so the order is total.
      const NameCollation collation;
      // Indexed by firm id rather than by row, so a key is still found while the sort moves the
      // rows.
      std::vector<std::string> keys(names.size());
      for (const FirmTotals& firm : firms)
        keys[firm.firm.index] = collation.sort_key(names.text(firm.firm));
      sort([&](const FirmTotals& a, const FirmTotals& b) {
        // Without a collator every key is empty and compares equal, which leaves the whole order
        // to the bytes below.
        const int by_key = keys[a.firm.index].compare(keys[b.firm.index]);
        if (by_key != 0) return by_key < 0;
        const std::string_view x = names.text(a.firm);
        const std::string_view y = names.text(b.firm);
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
              return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
            });
      });
      return;
    }
    case FirmOrder::net:
      // Strictly greater, as a sort's comparison must be; firms that owe more than they are owed
      // have a negative net and come last.
      sort([](const FirmTotals& a, const FirmTotals& b) { return a.net() > b.net(); });
      return;
    case FirmOrder::owes:
      sort([](const FirmTotals& a, const FirmTotals& b) { return a.owes > b.owes; });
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

std::string firms_table_for_reading(const ledger::FirmNames& names,
                                    const std::vector<FirmTotals>& firms) {
  // A CP866 byte is one glyph, so a name's width is its length.
  constexpr std::size_t kNumbers = 4;
  const char* const heads[1 + kNumbers] = {"firm", "owes", "owed", "net", "debts"};
  std::int64_t owes = 0;
  std::int64_t owed = 0;
  std::vector<std::array<std::string, kNumbers>> cells;
  std::size_t widths[1 + kNumbers] = {5, 4, 4, 3, 5};  // "total" and the heads
  for (const FirmTotals& firm : firms) {
    auto& row = cells.emplace_back();
    base::append_decimal(row[0], firm.owes);
    base::append_decimal(row[1], firm.owed);
    base::append_decimal(row[2], firm.net());
    base::append_decimal(row[3], firm.debts);
    owes += firm.owes;
    owed += firm.owed;
    widths[0] = std::max(widths[0], names.text(firm.firm).size());
    for (std::size_t i = 0; i < kNumbers; ++i)
      widths[1 + i] = std::max(widths[1 + i], row[i].size());
  }
  // Only the first two cells are filled and shown: the nets add up to zero, and adding the debt
  // counts would take a debt between two firms twice.
  std::array<std::string, kNumbers> total;
  base::append_decimal(total[0], owes);
  base::append_decimal(total[1], owed);
  // A sum can be wider than any cell above it: 60 and 70 make 130.
  for (std::size_t i = 0; i < 2; ++i) widths[1 + i] = std::max(widths[1 + i], total[i].size());
  std::string out;
  // Takes the name's width apart from its text, because a Cyrillic letter is one column but two
  // bytes in UTF-8.
  const auto line = [&](std::string_view name, std::size_t name_width,
                        const std::array<std::string, kNumbers>& numbers, std::size_t shown) {
    out += name;
    out.append(widths[0] - name_width, ' ');
    for (std::size_t i = 0; i < shown; ++i) {
      // Two blanks part the columns: "5" in a column 4 wide gets 2 + 4 - 1 = 5. Each shown cell
      // was measured into `widths` first, or this subtraction would wrap.
      out.append(2 + widths[1 + i] - numbers[i].size(), ' ');
      out += numbers[i];
    }
    out += '\n';
  };
  line(heads[0], 4, {heads[1], heads[2], heads[3], heads[4]}, kNumbers);
  for (std::size_t f = 0; f < firms.size(); ++f) {
    const std::string_view name = names.text(firms[f].firm);
    line(text::utf8_from_cp866(name), name.size(), cells[f], kNumbers);
  }
  line("total", 5, total, 2);
  return out;
}

std::string firms_table(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                        FirmOrder order, bool reverse, FirmsFormat format) {
  std::vector<FirmTotals> firms = firm_totals(names, ledger);
  sort_firms(firms, names, order, reverse);
  return format == FirmsFormat::text ? firms_table_for_reading(names, firms)
                                     : firms_table_text(names, firms);
}

}  // namespace zachet::sheets
