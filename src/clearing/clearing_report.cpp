/*
 * Turns a clearing into text: a tab-separated table of the debts it changed, and a summary that
 * ends with the self-check's verdict. Both passes over the ledger pair debts with cancellations by
 * a running position, so they need the ledger as it was when cleared, before the cancellations are
 * applied to it. The table goes out in blocks through the caller's sink, while the summary is
 * built whole from figures worked out beforehand.
 */
#include "clearing/clearing_report.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/decimal.h"

namespace zachet::clearing {

namespace {

// The share as "37.25%".
void append_share(std::string& out, std::int64_t part, std::int64_t whole) {
  // The two decimals are written digit by digit to keep a leading zero: 3705 gives 37, then 0 and
  // 5, so "37.05%". This needs a share that is not negative.
  const std::int64_t hundredths = share_hundredths(part, whole);
  base::append_decimal(out, hundredths / 100);
  out += '.';
  out += static_cast<char>('0' + hundredths % 100 / 10);
  out += static_cast<char>('0' + hundredths % 10);
  out += '%';
}

void append_line(std::string& out, std::string_view label, std::int64_t value) {
  out += label;
  out += ": ";
  base::append_decimal(out, value);
  out += '\n';
}

}  // namespace

// Rounds to the nearest hundredth of a percent by adding half of `whole` before dividing, with
// both sides doubled to stay in integers. 1 of 3 gives 20003 / 6 = 3333, and 2 of 3 gives 40003 /
// 6 = 6667. A total of 0, as when no debt takes part, gives 0 and is not divided by.
std::int64_t share_hundredths(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return 0;
  // Totals of 16-bit debts: far from overflowing.
  return (part * 20'000 + whole) / (2 * whole);
}

NetInternalDebt net_internal_debt(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                  const Clearing& clearing) {
  std::vector<std::int64_t> before(names.size(), 0);
  std::vector<std::int64_t> after(names.size(), 0);
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    // Read before the return below, so that the position also advances past debts that take no
    // part.
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (debt.sum <= 0 || debt.debtor == debt.creditor) return true;
    before[debt.creditor.index] += debt.sum;
    before[debt.debtor.index] -= debt.sum;
    after[debt.creditor.index] += debt.sum - cancelled;
    after[debt.debtor.index] -= debt.sum - cancelled;
    return true;
  });
  NetInternalDebt net;
  for (std::size_t firm = 0; firm < names.size(); ++firm) {
    // Each debt adds to one firm what it takes from another, so the positions sum to 0 and the
    // positive ones alone tell the whole. If A owes B 100 and B owes C 60, they are -100, 40 and
    // 60, and the net debt is 100.
    net.before += std::max<std::int64_t>(before[firm], 0);
    net.after += std::max<std::int64_t>(after[firm], 0);
  }
  return net;
}

void write_changed_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                         const Clearing& clearing, const NameText& name_text,
                         const TextSink& write) {
  constexpr std::size_t kBlock = 1 << 20;
  // Filled at a firm's first use, so name_text runs once at most for each firm, however many debts
  // name it. An empty optional means not made yet, which an empty text would not show.
  std::vector<std::optional<std::string>> texts(names.size());
  const auto text_of = [&](ledger::FirmId firm) -> const std::string& {
    auto& text = texts[firm.index];
    if (!text) text = name_text(names.text(firm));
    return *text;
  };
  std::string out;
  // The size is checked only after a whole line, so there is room for the line that crosses
  // kBlock.
  out.reserve(kBlock + 4096);
  std::size_t position = 0;
  bool headed = false;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (cancelled == 0) return true;
    // The heading waits for the first changed debt: with nothing cancelled, nothing at all is
    // written.
    if (!headed) out += "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n";
    headed = true;
    // A loaded ledger holds its debts in the file's order, one a line.
    base::append_decimal(out, position);
    out += '\t';
    out += text_of(debt.debtor);
    out += '\t';
    out += text_of(debt.creditor);
    out += '\t';
    base::append_decimal(out, debt.sum);
    out += '\t';
    base::append_decimal(out, cancelled);
    out += '\t';
    base::append_decimal(out, debt.sum - cancelled);
    out += '\n';
    if (out.size() >= kBlock) {
      write(out);
      out.clear();
    }
    return true;
  });
  if (!out.empty()) write(out);
}

std::string clearing_summary(const Clearing& clearing, const ClearingCheck& check,
                             const NetInternalDebt& net) {
  std::string out;
  out += "debts taking part: ";
  base::append_decimal(out, clearing.debts_taking_part);
  out += " (left out: ";
  base::append_decimal(out, clearing.left_out.zero);
  out += " zero, ";
  base::append_decimal(out, clearing.left_out.negative);
  out += " negative, ";
  base::append_decimal(out, clearing.left_out.self);
  out += " owed to the debtor itself)\n";
  out += "firms taking part: ";
  base::append_decimal(out, clearing.firms_taking_part);
  out += " of ";
  base::append_decimal(out, check.firms);
  out += '\n';
  out += "groups of firms that owe each other in a circle: ";
  base::append_decimal(out, clearing.components);
  if (clearing.components != 0) {
    out += " (the largest: ";
    base::append_decimal(out, clearing.largest_component_firms);
    out += " firms, ";
    base::append_decimal(out, clearing.largest_component_debts);
    out += " debts)";
  }
  out += '\n';
  append_line(out, "total debt", clearing.total_debt);
  out += "total cancelled: ";
  base::append_decimal(out, clearing.total_cancelled);
  out += " (";
  append_share(out, clearing.total_cancelled, clearing.total_debt);
  out += ")\n";
  append_line(out, "total remaining", clearing.total_debt - clearing.total_cancelled);
  out += "net internal debt: ";
  base::append_decimal(out, net.before);
  out += " before, ";
  base::append_decimal(out, net.after);
  out += " after (the sum of positive net positions)\n";
  // `check` and `net` must come from this same clearing. On failure all three figures are given,
  // as any one of them can be the cause.
  if (check.passed(clearing)) {
    out += "self-check: passed, the net position of each of the ";
    base::append_decimal(out, check.firms);
    out += " firms is the same before and after\n";
    return out;
  }
  out += "self-check: FAILED: ";
  base::append_decimal(out, check.firms_changed);
  out += " firms' net position changed, ";
  base::append_decimal(out, check.out_of_range);
  out += " cancellations out of range, the cancellations add up to ";
  base::append_decimal(out, check.total_cancelled);
  out += '\n';
  return out;
}

}  // namespace zachet::clearing
