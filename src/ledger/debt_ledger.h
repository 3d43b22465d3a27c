#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ledger/debt.h"

namespace zachet::ledger {

// The debt ledger: debts in ledger order. Loading appends at the end;
// the posting inserts at the front. Besides the ledger order, every debtor's
// debts are threaded in ledger order too, so a debtor's lookups never scan
// other debtors' debts.
//
// A debt may carry the bytes its line held behind the fact (its tail), so
// that a save writes them back; only debts that have one cost memory.
//
// Enumerations are visitors, called for each match in ledger order; a
// visitor returns false to abandon the enumeration. The ledger must not be
// changed while an enumeration runs.
class DebtLedger {
 public:
  void append_debt(const Debt& debt, std::string_view tail = {});
  // Starts fetching the entry that appending a debt of `debtor` links to.
  void prefetch_append(FirmId debtor) const {
    if (debtor.index < debtor_last_.size() && debtor_last_[debtor.index] != kNone)
      __builtin_prefetch(&entries_[debtor_last_[debtor.index]]);
  }
  void insert_debt(const Debt& debt);
  // Removes the first entry from the head equal in all three fields.
  bool remove_debt(const Debt& debt);
  // Moves that entry to the front with `new_sum`, its tail kept.
  bool repost_debt(const Debt& debt, amount new_sum);

  // Each debt of `debtor`: visit(amount, creditor).
  template <class Visit>
  void find_debt(FirmId debtor, Visit&& visit) const {
    if (debtor.index >= debtor_first_.size()) return;
    for (std::uint32_t e = debtor_first_[debtor.index]; e != kNone; e = entries_[e].debtor_next)
      if (!visit(entries_[e].debt.sum, entries_[e].debt.creditor)) return;
  }
  // The amount of the first debt of `debtor` to `creditor`, if any.
  std::optional<amount> find_pair_debt(FirmId debtor, FirmId creditor) const;
  // Every debt in ledger order: visit(const Debt&).
  template <class Visit>
  void list_debts(Visit&& visit) const {
    for (std::uint32_t e = head_; e != kNone; e = entries_[e].next)
      if (!visit(entries_[e].debt)) return;
  }
  // The same with each debt's tail: visit(const Debt&, std::string_view tail).
  template <class Visit>
  void list_debts_with_tails(Visit&& visit) const {
    list_debts_with_arrivals(
        [&](const Debt& debt, std::string_view tail, std::size_t) { return visit(debt, tail); });
  }
  // The same with the place each debt took when it was appended, from 0,
  // which a posting keeps: in a ledger loaded from a file, while no debt
  // was removed, its line less one. visit(const Debt&, tail, arrival).
  template <class Visit>
  void list_debts_with_arrivals(Visit&& visit) const {
    for (std::uint32_t e = head_; e != kNone; e = entries_[e].next) {
      std::string_view tail;
      if (!tails_.empty())
        if (const auto found = tails_.find(e); found != tails_.end()) tail = found->second;
      if (!visit(entries_[e].debt, tail, std::size_t{e})) return;
    }
  }

  // Every debt in ledger order gets the sum change(const Debt&) returns; no
  // debt moves.
  template <class Change>
  void change_sums(Change&& change) {
    for (std::uint32_t e = head_; e != kNone; e = entries_[e].next)
      entries_[e].debt.sum = change(std::as_const(entries_[e].debt));
  }

  bool owes_anything(FirmId debtor) const {
    return debtor.index < debtor_first_.size() && debtor_first_[debtor.index] != kNone;
  }
  std::size_t size() const { return size_; }
  // Room for about this many debts, so loading does not copy the ledger as it grows.
  void reserve(std::size_t debts) { entries_.reserve(debts); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Entry {
    Debt debt;
    std::uint32_t previous, next;
    std::uint32_t debtor_next;  // removal finds the one before while it scans
  };

  std::uint32_t new_entry(const Debt& debt);
  void make_room_for(FirmId debtor);
  // Takes the entry out of both orders; it is not freed.
  void detach(std::uint32_t e, std::uint32_t debtor_previous);
  void link_at_front(std::uint32_t e);
  // The first entry from the head equal to `debt` and the debtor's entry before it.
  bool find_entry(const Debt& debt, std::uint32_t& e, std::uint32_t& debtor_previous) const;

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::uint32_t head_ = kNone;
  std::uint32_t tail_ = kNone;
  std::vector<std::uint32_t> debtor_first_;
  std::vector<std::uint32_t> debtor_last_;
  std::size_t size_ = 0;
  std::unordered_map<std::uint32_t, std::string> tails_;  // by entry
};

}  // namespace zachet::ledger
