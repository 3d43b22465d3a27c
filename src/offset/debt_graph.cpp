#include "offset/debt_graph.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>

#include "ledger/counting_sort.h"
#include "offset/search_workers.h"

namespace zachet::offset {

namespace {

// Fewer debts are sorted on one thread sooner than threads start.
constexpr std::size_t kDebtsForThreads = std::size_t{1} << 16;

// A debtor with more debts than this finds its repeated creditors by a
// mark for each firm; with fewer, by looking back over its own.
constexpr std::uint32_t kDebtsLookedBack = 16;

// Runs `work(range)` for each of `ranges` ranges, on `threads` threads as
// they come free, or on the calling thread where none can be started.
template <class Work>
void each_range(std::size_t ranges, std::size_t threads, Work work) {
  std::atomic<std::size_t> next{0};
  const auto take_ranges = [&](std::size_t, const std::atomic<bool>&) {
    for (std::size_t r = next++; r < ranges; r = next++) work(r);
  };
  if (!run_workers(threads, take_ranges, [] {})) take_ranges(0, std::atomic<bool>{false});
}

}  // namespace

DebtGraph::DebtGraph(const ledger::DebtLedger& ledger, std::size_t firm_count,
                     std::size_t threads) {
  // Ranges of debtors are sorted side by side only where the ledger is in
  // arrival order (no posting has moved a debt), as it is after a load.
  if (threads > 1 && firm_count > 1 && ledger.size() >= kDebtsForThreads &&
      ledger.in_arrival_order())
    build_in_ranges(ledger.debts_by_arrival(), firm_count, threads);
  else
    build(ledger, firm_count);
}

void DebtGraph::build(const ledger::DebtLedger& ledger, std::size_t firm_count) {
  const auto counted = [firm_count](const ledger::Debt& debt) {
    return debt.debtor.index < firm_count && debt.creditor.index < firm_count;
  };
  ledger::CountingSort<std::uint32_t> by_debtor(firm_count);
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) by_debtor.count(debt.debtor.index);
    return true;
  });
  edges_.resize(by_debtor.end_counting());
  ledger.list_debts([&](const ledger::Debt& debt) {
    if (counted(debt)) edges_[by_debtor.place(debt.debtor.index)] = Edge{debt.creditor, debt.sum};
    return true;
  });
  begin_ = by_debtor.take_starts();
  // A debtor's debts end where the next one's begin: each is read before
  // the packing moves it.
  const std::uint32_t kept = keep_first_to_each_creditor(
      0, static_cast<std::uint32_t>(firm_count), 0, std::span(begin_).subspan(1), firm_count);
  begin_[firm_count] = kept;
  edges_.resize(kept);
}

std::uint32_t DebtGraph::keep_first_to_each_creditor(std::uint32_t lo, std::uint32_t hi,
                                                     std::uint32_t place,
                                                     std::span<const std::uint32_t> ends,
                                                     std::size_t firm_count) {
  std::vector<std::uint32_t> seen_by;  // debtor + 1, for debtors of many debts
  for (std::uint32_t d = lo; d < hi; ++d) {
    const std::uint32_t from = begin_[d];
    const std::uint32_t to = ends[d];
    begin_[d] = place;
    const bool marked = to - from > kDebtsLookedBack;
    if (marked && seen_by.empty()) seen_by.assign(firm_count, 0);
    for (std::uint32_t i = from; i < to; ++i) {
      const Edge debt = edges_[i];
      if (marked) {
        if (seen_by[debt.creditor.index] == d + 1) continue;
        seen_by[debt.creditor.index] = d + 1;
      } else if (std::any_of(edges_.begin() + begin_[d], edges_.begin() + place,
                             [&](const Edge& e) { return e.creditor == debt.creditor; })) {
        continue;
      }
      edges_[place++] = debt;
    }
  }
  return place;
}

void DebtGraph::build_in_ranges(std::span<const ledger::Debt> debts, std::size_t firm_count,
                                std::size_t threads) {
  // Each range of debtors is one thread's at a time: it reads every debt
  // but writes only its own debtors' places, so the ranges need no lock,
  // and each debtor's debts keep their ledger order as on one thread.
  const std::size_t ranges = std::min(threads, firm_count);
  const auto first_of = [&](std::size_t r) {
    return static_cast<std::uint32_t>(firm_count * r / ranges);
  };
  const auto counted = [firm_count](const ledger::Debt& debt) {
    return debt.debtor.index < firm_count && debt.creditor.index < firm_count;
  };
  std::vector<std::uint32_t> next(firm_count, 0);   // a debtor's count, then its next place
  std::vector<std::uint32_t> sizes(ranges + 1, 0);  // a range's debts, then its first place
  each_range(ranges, threads, [&](std::size_t r) {
    const std::uint32_t lo = first_of(r);
    const std::uint32_t hi = first_of(r + 1);
    std::uint32_t size = 0;
    for (const ledger::Debt& debt : debts) {
      if (debt.debtor.index - lo < hi - lo && counted(debt)) {
        ++next[debt.debtor.index];
        ++size;
      }
    }
    sizes[r + 1] = size;
  });
  for (std::size_t r = 0; r < ranges; ++r) sizes[r + 1] += sizes[r];
  edges_.resize(sizes[ranges]);
  begin_.resize(firm_count + 1);
  std::vector<std::uint32_t> kept(ranges + 1, 0);  // a range's debts kept, then its first place
  each_range(ranges, threads, [&](std::size_t r) {
    const std::uint32_t lo = first_of(r);
    const std::uint32_t hi = first_of(r + 1);
    std::uint32_t place = sizes[r];
    for (std::uint32_t d = lo; d < hi; ++d) {
      const std::uint32_t count = next[d];
      begin_[d] = next[d] = place;
      place += count;
    }
    for (const ledger::Debt& debt : debts)
      if (debt.debtor.index - lo < hi - lo && counted(debt))
        edges_[next[debt.debtor.index]++] = Edge{debt.creditor, debt.sum};
    // Packed at the start of the range: next[d] is where d's debts end now.
    kept[r + 1] = keep_first_to_each_creditor(lo, hi, sizes[r], next, firm_count) - sizes[r];
  });
  for (std::size_t r = 0; r < ranges; ++r) kept[r + 1] += kept[r];
  // Each range's kept debts move down to follow the range before, in
  // order: a range may move into room the range before it has just left.
  for (std::size_t r = 1; r < ranges; ++r) {
    const std::uint32_t shift = sizes[r] - kept[r];
    if (shift == 0) continue;
    std::memmove(edges_.data() + kept[r], edges_.data() + sizes[r],
                 (kept[r + 1] - kept[r]) * sizeof(Edge));
    for (std::uint32_t d = first_of(r); d < first_of(r + 1); ++d) begin_[d] -= shift;
  }
  begin_[firm_count] = kept[ranges];
  edges_.resize(kept[ranges]);
}

}  // namespace zachet::offset
