#include "ledger/check_findings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "base/ordered_parts.h"
#include "ledger/counting_sort.h"

namespace zachet::ledger {

void CheckFindings::error(const LineError& error) {
  ++errors_;
  std::size_t& first =
      error.hint == ErrorHint::too_long_to_save ? first_unsavable_line_ : first_error_line_;
  if (first == 0) first = error.line;
}

void CheckFindings::take_new_firm(std::string_view folded, std::uint64_t folded_hash,
                                  std::size_t line, std::size_t column) {
  firms_.push_back({line, column});
  folded_bytes_.append(folded);
  folded_ends_.push_back(folded_bytes_.size());
  folded_hashes_.push_back(folded_hash);
}

void CheckFindings::take_debt(FirmId debtor, FirmId creditor, amount sum, std::size_t line,
                              std::size_t creditor_column) {
  if (debtor == creditor)
    warnings_.push_back({line, creditor_column, WarningKind::self_debt, debtor, creditor});
  if (sum == 0) ++zero_debts_;
  debts_.push_back({debtor, creditor, sum, line});
}

void CheckFindings::finish(const EncodingGuess& encoding, std::size_t threads) {
  warn_of_repeated_debts(threads);
  warn_of_similar_names(threads);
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
  folded_bytes_.reserve(bytes);
}

namespace {

// Debtor, creditor and amount mixed: equal debts meet, the shares even out.
std::uint64_t debt_hash(FirmId debtor, FirmId creditor, amount sum) {
  std::uint64_t x = (std::uint64_t{debtor.index} << 32 | creditor.index) ^
                    (std::uint64_t{static_cast<std::uint16_t>(sum)} * 0x9E3779B97F4A7C15ULL);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

// A share's part of the work: the warnings it finds.
struct WarningShare {
  std::size_t share = 0;
  std::vector<LineWarning> found;
};

// find(share, shares) for each of `threads` shares (at least one), on a
// thread each where there are several; the warnings by share.
template <class Find>
std::vector<std::vector<LineWarning>> on_shares(std::size_t threads, Find find) {
  const std::size_t shares = std::max<std::size_t>(threads, 1);
  std::vector<std::vector<LineWarning>> found(shares);
  base::OrderedParts<WarningShare> pool(
      shares > 1 ? shares : 0,
      [&](WarningShare& part, std::size_t) { part.found = find(part.share, shares); });
  for (std::size_t share = 0; share < shares; ++share) {
    std::unique_ptr<WarningShare> part = pool.spare();
    part->share = share;
    pool.hand_on(std::move(part));
  }
  for (std::size_t share = 0; share < shares; ++share)
    found[share] = std::move(pool.next(true)->found);
  return found;
}

}  // namespace

std::vector<LineWarning> CheckFindings::repeated_debts_of_share(std::size_t share,
                                                                std::size_t shares) const {
  // Each debt's first line, by debtor, creditor and amount: an open table
  // of the debts' places, kept at most half full.
  struct Slot {
    std::uint32_t place_plus_one = 0;
    FirmId debtor;
    FirmId creditor;
    amount sum = 0;
  };
  std::vector<Slot> table(std::size_t{16});
  std::size_t used = 0;
  std::vector<LineWarning> found;
  const auto place_in = [](std::vector<Slot>& slots, std::uint64_t hash, const DebtSeen& debt) {
    for (std::size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
      const Slot& slot = slots[at];
      if (slot.place_plus_one == 0 ||
          (slot.debtor == debt.debtor && slot.creditor == debt.creditor && slot.sum == debt.sum))
        return at;
    }
  };
  for (std::size_t place = 0; place < debts_.size(); ++place) {
    const DebtSeen& debt = debts_[place];
    const std::uint64_t hash = debt_hash(debt.debtor, debt.creditor, debt.sum);
    if ((hash >> 40) % shares != share) continue;
    Slot& slot = table[place_in(table, hash, debt)];
    if (slot.place_plus_one != 0) {
      found.push_back({debt.line, 1, WarningKind::same_debt_twice, debt.debtor, debt.creditor,
                       debts_[slot.place_plus_one - 1].line});
      continue;
    }
    slot = {static_cast<std::uint32_t>(place + 1), debt.debtor, debt.creditor, debt.sum};
    if (++used * 2 <= table.size()) continue;
    std::vector<Slot> larger(table.size() * 2);
    for (const Slot& kept : table)
      if (kept.place_plus_one != 0)
        larger[place_in(larger, debt_hash(kept.debtor, kept.creditor, kept.sum),
                        debts_[kept.place_plus_one - 1])] = kept;
    table = std::move(larger);
  }
  return found;
}

void CheckFindings::warn_of_repeated_debts_on_one_thread() {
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

void CheckFindings::warn_of_repeated_debts(std::size_t threads) {
  // On one thread the sorts keep to memory close by; on several, each
  // share of the debts' keys is looked for on a thread of its own.
  if (threads <= 1) return warn_of_repeated_debts_on_one_thread();
  const std::vector<std::vector<LineWarning>> found =
      on_shares(threads, [&](std::size_t share, std::size_t shares) {
        return repeated_debts_of_share(share, shares);
      });
  // The lines differ, so sorting by line puts them in file order.
  for (const std::vector<LineWarning>& share : found)
    warnings_.insert(warnings_.end(), share.begin(), share.end());
}

std::vector<LineWarning> CheckFindings::similar_names_of_share(std::size_t share,
                                                               std::size_t shares) const {
  // The first firm of each folded name: an open table of firm numbers, kept
  // at most half full.
  std::vector<std::uint32_t> table(std::size_t{16}, 0);  // firm + 1
  std::size_t used = 0;
  std::vector<LineWarning> found;
  const auto place_in = [&](const std::vector<std::uint32_t>& slots, std::size_t firm) {
    for (std::size_t at = folded_hashes_[firm] & (slots.size() - 1);;
         at = (at + 1) & (slots.size() - 1)) {
      const std::uint32_t known = slots[at];
      if (known == 0 || (folded_hashes_[known - 1] == folded_hashes_[firm] &&
                         folded_of(known - 1) == folded_of(firm)))
        return at;
    }
  };
  for (std::size_t firm = 0; firm < firms_.size(); ++firm) {
    if ((folded_hashes_[firm] >> 40) % shares != share) continue;
    std::uint32_t& slot = table[place_in(table, firm)];
    if (slot != 0) {
      const std::size_t known = slot - 1;
      found.push_back({firms_[firm].line, firms_[firm].column, WarningKind::similar_names,
                       FirmId{static_cast<std::uint32_t>(firm)},
                       FirmId{static_cast<std::uint32_t>(known)}, firms_[known].line});
      continue;
    }
    slot = static_cast<std::uint32_t>(firm + 1);
    if (++used * 2 <= table.size()) continue;
    std::vector<std::uint32_t> larger(table.size() * 2, 0);
    for (const std::uint32_t kept : table)
      if (kept != 0) larger[place_in(larger, kept - 1)] = kept;
    table = std::move(larger);
  }
  return found;
}

void CheckFindings::warn_of_similar_names(std::size_t threads) {
  // Each firm stands first on a line and column of its own, so sorting by
  // them puts these in file order.
  const std::vector<std::vector<LineWarning>> found = on_shares(
      threads,
      [&](std::size_t share, std::size_t shares) { return similar_names_of_share(share, shares); });
  for (const std::vector<LineWarning>& share : found)
    warnings_.insert(warnings_.end(), share.begin(), share.end());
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
