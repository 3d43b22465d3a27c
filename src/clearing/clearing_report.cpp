#include "clearing/clearing_report.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/decimal.h"

namespace zachet::clearing {

namespace {

// The share in hundredths of a percent, rounded down, as "37.25%".
void append_share(std::string& out, std::int64_t part, std::int64_t whole) {
  const std::int64_t hundredths = whole > 0 ? part * 10'000 / whole : 0;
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

void write_changed_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                         const Clearing& clearing, const NameText& name_text,
                         const TextSink& write) {
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::optional<std::string>> texts(names.size());
  const auto text_of = [&](ledger::FirmId firm) -> const std::string& {
    auto& text = texts[firm.index];
    if (!text) text = name_text(names.text(firm));
    return *text;
  };
  std::string out;
  out.reserve(kBlock + 4096);
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (cancelled == 0) return true;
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

std::string clearing_summary(const Clearing& clearing, const ClearingCheck& check) {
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
  append_line(out, "firms taking part", static_cast<std::int64_t>(clearing.firms_taking_part));
  out += "components with cycles: ";
  base::append_decimal(out, clearing.components);
  out += " (the largest: ";
  base::append_decimal(out, clearing.largest_component_firms);
  out += " firms, ";
  base::append_decimal(out, clearing.largest_component_debts);
  out += " debts)\n";
  append_line(out, "total debt", clearing.total_debt);
  out += "total cancelled: ";
  base::append_decimal(out, clearing.total_cancelled);
  out += " (";
  append_share(out, clearing.total_cancelled, clearing.total_debt);
  out += ")\n";
  append_line(out, "total remaining", clearing.total_debt - clearing.total_cancelled);
  if (check.passed(clearing)) {
    out += "self-check: passed, the net position of all ";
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
