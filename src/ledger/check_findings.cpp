#include "ledger/check_findings.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "ledger/counting_sort.h"

namespace zachet::ledger {

void CheckFindings::error(const LineError& error) {
  ++errors_;
  std::size_t& first =
      error.hint == ErrorHint::too_long_to_save ? first_unsavable_line_ : first_error_line_;
  if (first == 0) first = error.line;
}

void CheckFindings::take_new_firm(FirmId firm, std::string_view folded, std::uint64_t folded_hash,
                                  std::size_t line, std::size_t column) {
  firms_.push_back({line, column});
  // The folded names are interned as the names are: no node or string a firm.
  const std::size_t folded_before = folded_names_.size();
  const FirmId folded_id = folded_names_.intern(folded, folded_hash);
  if (folded_names_.size() > folded_before) {
    firm_of_folded_.push_back(firm);
    return;
  }
  const FirmId known = firm_of_folded_[folded_id.index];
  warnings_.push_back(
      {line, column, WarningKind::similar_names, firm, known, firms_[known.index].line});
}

void CheckFindings::take_debt(FirmId debtor, FirmId creditor, amount sum, std::size_t line,
                              std::size_t creditor_column) {
  if (debtor == creditor)
    warnings_.push_back({line, creditor_column, WarningKind::self_debt, debtor, creditor});
  if (sum == 0) ++zero_debts_;
  debts_.push_back({debtor, creditor, sum, line});
}

void CheckFindings::finish(const EncodingGuess& encoding) {
  warn_of_repeated_debts();
  warn_of_encoding(encoding);
  std::stable_sort(warnings_.begin(), warnings_.end(), [](const auto& a, const auto& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });
}

void CheckFindings::reserve(std::size_t file_bytes) {
  // As the loader reserves: the shortest fact line has 19 bytes, and room
  // that is never touched costs no memory.
  const std::size_t debts = std::min<std::size_t>(file_bytes / 19, 1 << 24);
  debts_.reserve(debts);
  const std::size_t bytes = std::min<std::size_t>(file_bytes, 1 << 28);
  names_.reserve_bytes(bytes);
  folded_names_.reserve_bytes(bytes);
}

void CheckFindings::warn_of_repeated_debts() {
  // The debts by creditor, then by debtor (counting sorts, which keep the
  // order within each group): each debtor's debts to each creditor come
  // together in ledger order, and only a few of those stand apart by amount.
  const auto grouped_by = [&](const std::vector<DebtSeen>& debts, auto firm) {
    CountingSort<std::size_t> by_firm(names_.size());
    for (const DebtSeen& debt : debts) by_firm.count(firm(debt).index);
    std::vector<DebtSeen> grouped(by_firm.end_counting());
    for (const DebtSeen& debt : debts) grouped[by_firm.place(firm(debt).index)] = debt;
    return grouped;
  };
  std::vector<DebtSeen> grouped =
      grouped_by(debts_, [](const DebtSeen& debt) { return debt.creditor; });
  debts_.clear();
  debts_.shrink_to_fit();
  grouped = grouped_by(grouped, [](const DebtSeen& debt) { return debt.debtor; });
  const auto key = [](const DebtSeen& d) { return std::tie(d.sum, d.line); };
  for (auto begin = grouped.begin(); begin != grouped.end();) {
    auto end = begin + 1;
    while (end != grouped.end() && end->debtor == begin->debtor && end->creditor == begin->creditor)
      ++end;
    if (end - begin > 1)
      std::sort(begin, end, [&](const DebtSeen& a, const DebtSeen& b) { return key(a) < key(b); });
    for (auto first = begin, again = begin + 1; again != end; ++again) {
      if (again->sum != first->sum)
        first = again;
      else
        warnings_.push_back({again->line, 1, WarningKind::same_debt_twice, again->debtor,
                             again->creditor, first->line});
    }
    begin = end;
  }
  debts_ = std::move(grouped);
}

void CheckFindings::warn_of_encoding(const EncodingGuess& encoding) {
  const std::optional<text::Encoding> guess = encoding.guess();
  if (guess == text::Encoding::cp866) return;
  WarningKind kind = WarningKind::looks_like_windows_1251_or_koi8_r;
  if (guess == text::Encoding::utf8) kind = WarningKind::looks_like_utf8;
  if (guess == text::Encoding::windows_1251) kind = WarningKind::looks_like_windows_1251;
  if (guess == text::Encoding::koi8_r) kind = WarningKind::looks_like_koi8_r;
  warnings_.push_back({encoding.first_line(), encoding.first_column(), kind});
}

CheckTotals CheckFindings::totals(std::size_t stopped_after_line,
                                  std::size_t lines_not_read) const {
  return {debts_.size(),    names_.size(),     zero_debts_,           errors_,
          warnings_.size(), first_error_line_, first_unsavable_line_, stopped_after_line,
          lines_not_read};
}

}  // namespace zachet::ledger
