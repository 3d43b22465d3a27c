#include "ledger/check_findings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "base/ordered_parts.h"
#include "ledger/counting_sort.h"
#include "ledger/firm_matching.h"

namespace zachet::ledger {

void CheckFindings::error(const LineError& error) {
  ++errors_;
  std::size_t& first =
      error.hint == ErrorHint::too_long_to_save ? first_unsavable_line_ : first_error_line_;
  if (first == 0) first = error.line;
}

void CheckFindings::take_debt(FirmId debtor, FirmId creditor, amount sum, std::size_t line,
                              std::size_t creditor_column) {
  if (debtor == creditor)
    warnings_.push_back({line, creditor_column, WarningKind::self_debt, debtor, creditor});
  if (sum == 0) ++zero_debts_;
  debts_.push_back({debtor, creditor, sum, line});
}

void CheckFindings::finish(const EncodingGuess& encoding, std::size_t threads) {
  if (unread_line_open_) ++lines_not_read_;
  unread_line_open_ = false;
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
  // Each fact names at most two firms new to the file.
  firms_.reserve(2 * debts);
  folded_hashes_.reserve(2 * debts);
  const std::size_t bytes = std::min<std::size_t>(file_bytes, 1 << 28);
  names_.reserve_bytes(bytes);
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

// The share (of `shares`) of a key's hash: its top bits, so that the
// buckets and the tables below use bits of their own.
std::size_t share_of(std::uint64_t hash, std::size_t shares) {
  return static_cast<std::size_t>(((hash >> 32) * shares) >> 32);
}

// work(index) for each index from 0 to `threads` - 1 (at least one), on a
// thread each where there are several.
template <class Work>
void on_threads(std::size_t threads, Work work) {
  struct Index {
    std::size_t index = 0;
  };
  const std::size_t count = std::max<std::size_t>(threads, 1);
  base::OrderedParts<Index> pool(count > 1 ? count : 0,
                                 [&](Index& part, std::size_t) { work(part.index); });
  for (std::size_t index = 0; index < count; ++index) {
    std::unique_ptr<Index> part = pool.spare();
    part->index = index;
    pool.hand_on(std::move(part));
  }
  for (std::size_t index = 0; index < count; ++index) (void)pool.next(true);
}

// An item numbered by its place, with the hash of its key.
struct KeyedItem {
  std::uint64_t hash;
  std::uint32_t item;
};

// warning(item, first) for each item of `keys` (in item order) whose key is
// that of an earlier item `first`, the earliest; same(i, j) compares two
// keys whose hashes meet. The keys are sorted into buckets of about two
// thousand, each looked through with an open table that stays in the
// cache, where one table for them all would miss it on nearly every item.
template <class Same, class Warning>
void find_repeats(const std::vector<const std::vector<KeyedItem>*>& keys, Same same,
                  Warning warning) {
  static constexpr std::size_t kBucketItems = 2048;
  static constexpr int kBucketShift = 26;
  std::size_t count = 0;
  for (const std::vector<KeyedItem>* run : keys) count += run->size();
  const std::size_t buckets = std::bit_ceil(std::clamp<std::size_t>(count / kBucketItems, 1, 1024));
  std::vector<std::vector<KeyedItem>> bucketed(buckets);
  for (std::vector<KeyedItem>& bucket : bucketed)
    bucket.reserve(count / buckets + count / buckets / 4);
  for (const std::vector<KeyedItem>* run : keys)
    for (const KeyedItem& key : *run)
      bucketed[(key.hash >> kBucketShift) & (buckets - 1)].push_back(key);
  // The first item of each key: item + 1 in a table kept at most half full.
  std::vector<KeyedItem> table;
  for (const std::vector<KeyedItem>& bucket : bucketed) {
    table.assign(std::bit_ceil(std::max<std::size_t>(bucket.size() * 2, 16)), KeyedItem{0, 0});
    const std::size_t mask = table.size() - 1;
    for (const KeyedItem& key : bucket) {
      std::size_t at = key.hash & mask;
      while (table[at].item != 0 &&
             (table[at].hash != key.hash || !same(key.item, table[at].item - 1)))
        at = (at + 1) & mask;
      if (table[at].item != 0)
        warning(key.item, table[at].item - 1);
      else
        table[at] = {key.hash, key.item + 1};
    }
  }
}

// warning(item, first) as find_repeats gives it, for items numbered 0 to
// count - 1, hash(i) the hash of their key, found on `threads` threads; in
// no set order. Each thread first sorts a slice of the items into shares
// by hash, then looks through a share, its slices in item order.
template <class Hash, class Same, class Warning>
std::vector<LineWarning> repeats_on_threads(std::size_t count, std::size_t threads, Hash hash,
                                            Same same, Warning warning) {
  const std::size_t shares = std::max<std::size_t>(threads, 1);
  // By slice, then by share.
  std::vector<std::vector<std::vector<KeyedItem>>> sliced(
      shares, std::vector<std::vector<KeyedItem>>(shares));
  on_threads(threads, [&](std::size_t slice) {
    const std::size_t first = count * slice / shares;
    const std::size_t last = count * (slice + 1) / shares;
    std::vector<std::vector<KeyedItem>>& by_share = sliced[slice];
    for (std::vector<KeyedItem>& keys : by_share)
      keys.reserve((last - first) / shares * 9 / 8 + 16);
    for (std::size_t item = first; item < last; ++item) {
      const std::uint64_t h = hash(item);
      by_share[share_of(h, shares)].push_back({h, static_cast<std::uint32_t>(item)});
    }
  });
  std::vector<std::vector<LineWarning>> found(shares);
  on_threads(threads, [&](std::size_t share) {
    std::vector<const std::vector<KeyedItem>*> keys(shares);
    for (std::size_t slice = 0; slice < shares; ++slice) keys[slice] = &sliced[slice][share];
    find_repeats(keys, same, [&](std::size_t repeat, std::size_t earliest) {
      found[share].push_back(warning(repeat, earliest));
    });
  });
  std::vector<LineWarning> all;
  for (const std::vector<LineWarning>& share : found)
    all.insert(all.end(), share.begin(), share.end());
  return all;
}

}  // namespace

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
  // The lines differ, so sorting by line puts them in file order.
  const std::vector<LineWarning> found = repeats_on_threads(
      debts_.size(), threads,
      [&](std::size_t place) {
        const DebtSeen& debt = debts_[place];
        return debt_hash(debt.debtor, debt.creditor, debt.sum);
      },
      [&](std::size_t a, std::size_t b) {
        return debts_[a].debtor == debts_[b].debtor && debts_[a].creditor == debts_[b].creditor &&
               debts_[a].sum == debts_[b].sum;
      },
      [&](std::size_t place, std::size_t first) {
        const DebtSeen& debt = debts_[place];
        return LineWarning{
            debt.line,         1, WarningKind::same_debt_twice, debt.debtor, debt.creditor,
            debts_[first].line};
      });
  warnings_.insert(warnings_.end(), found.begin(), found.end());
}

void CheckFindings::warn_of_similar_names(std::size_t threads) {
  // Each firm stands first on a line and column of its own, so sorting by
  // them puts these in file order.
  const auto firm_id = [](std::size_t firm) { return FirmId{static_cast<std::uint32_t>(firm)}; };
  const std::vector<LineWarning> found = repeats_on_threads(
      firms_.size(), threads, [&](std::size_t firm) { return folded_hashes_[firm]; },
      [&](std::size_t a, std::size_t b) {
        return fold_alike(names_.text(firm_id(a)), names_.text(firm_id(b)));
      },
      [&](std::size_t firm, std::size_t first) {
        return LineWarning{firms_[firm].line, firms_[firm].column, WarningKind::similar_names,
                           firm_id(firm),     firm_id(first),      firms_[first].line};
      });
  warnings_.insert(warnings_.end(), found.begin(), found.end());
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

void CheckFindings::count_unread(std::string_view bytes) {
  if (bytes.empty()) return;
  stopped_ = true;
  lines_not_read_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  unread_line_open_ = bytes.back() != '\n';
}

CheckTotals CheckFindings::totals() const {
  return {
      debts_.size(),    names_.size(),     zero_debts_,           errors_,
      warnings_.size(), first_error_line_, first_unsavable_line_, stopped_ ? last_line_read_ : 0,
      lines_not_read_};
}

}  // namespace zachet::ledger
