#include "clearing/clearing_report.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace zachet::clearing {

namespace {

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The share in hundredths of a percent, rounded down, as "37.25%".
void append_share(std::string& out, std::int64_t part, std::int64_t whole) {
  const std::int64_t hundredths = whole > 0 ? part * 10'000 / whole : 0;
  append_number(out, hundredths / 100);
  out += '.';
  out += static_cast<char>('0' + hundredths % 100 / 10);
  out += static_cast<char>('0' + hundredths % 10);
  out += '%';
}

void append_line(std::string& out, std::string_view label, std::int64_t value) {
  out += label;
  out += ": ";
  append_number(out, value);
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
    append_number(out, debt.sum);
    out += '\t';
    append_number(out, cancelled);
    out += '\t';
    append_number(out, debt.sum - cancelled);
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
  append_number(out, static_cast<std::int64_t>(clearing.debts_taking_part));
  out += " (left out: ";
  append_number(out, static_cast<std::int64_t>(clearing.left_out.zero));
  out += " zero, ";
  append_number(out, static_cast<std::int64_t>(clearing.left_out.negative));
  out += " negative, ";
  append_number(out, static_cast<std::int64_t>(clearing.left_out.self));
  out += " owed to the debtor itself)\n";
  append_line(out, "firms taking part", static_cast<std::int64_t>(clearing.firms_taking_part));
  out += "components with cycles: ";
  append_number(out, static_cast<std::int64_t>(clearing.components));
  out += " (the largest: ";
  append_number(out, static_cast<std::int64_t>(clearing.largest_component_firms));
  out += " firms, ";
  append_number(out, static_cast<std::int64_t>(clearing.largest_component_debts));
  out += " debts)\n";
  append_line(out, "total debt", clearing.total_debt);
  out += "total cancelled: ";
  append_number(out, clearing.total_cancelled);
  out += " (";
  append_share(out, clearing.total_cancelled, clearing.total_debt);
  out += ")\n";
  append_line(out, "total remaining", clearing.total_debt - clearing.total_cancelled);
  if (check.passed(clearing)) {
    out += "self-check: passed, the net position of all ";
    append_number(out, static_cast<std::int64_t>(check.firms));
    out += " firms is the same before and after\n";
    return out;
  }
  out += "self-check: FAILED: ";
  append_number(out, static_cast<std::int64_t>(check.firms_changed));
  out += " firms' net position changed, ";
  append_number(out, static_cast<std::int64_t>(check.out_of_range));
  out += " cancellations out of range, the cancellations add up to ";
  append_number(out, check.total_cancelled);
  out += '\n';
  return out;
}

}  // namespace zachet::clearing
