#include "ledger/debt_ledger.h"

namespace zachet::ledger {

std::uint32_t DebtLedger::new_entry(const Debt& debt) {
  make_room_for(debt.debtor);
  std::uint32_t e;
  if (!free_.empty()) {
    e = free_.back();
    free_.pop_back();
    entries_[e] = Entry{debt, kNone, kNone, kNone};
  } else {
    e = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{debt, kNone, kNone, kNone});
  }
  ++size_;
  return e;
}

void DebtLedger::make_room_for(FirmId debtor) {
  if (debtor.index >= debtor_first_.size()) {
    debtor_first_.resize(debtor.index + 1, kNone);
    debtor_last_.resize(debtor.index + 1, kNone);
  }
}

void DebtLedger::append_debt(const Debt& debt, std::string_view tail) {
  const std::uint32_t e = new_entry(debt);
  Entry& entry = entries_[e];
  entry.previous = tail_;
  (tail_ == kNone ? head_ : entries_[tail_].next) = e;
  tail_ = e;
  const std::uint32_t d = debt.debtor.index;
  (debtor_last_[d] == kNone ? debtor_first_[d] : entries_[debtor_last_[d]].debtor_next) = e;
  debtor_last_[d] = e;
  if (!tail.empty()) tails_.emplace(e, tail);
}

void DebtLedger::insert_debt(const Debt& debt) {
  link_at_front(new_entry(debt));
}

void DebtLedger::link_at_front(std::uint32_t e) {
  Entry& entry = entries_[e];
  const Debt& debt = entry.debt;
  entry.previous = kNone;
  entry.next = head_;
  (head_ == kNone ? tail_ : entries_[head_].previous) = e;
  head_ = e;
  const std::uint32_t d = debt.debtor.index;
  entry.debtor_next = debtor_first_[d];
  if (debtor_first_[d] == kNone) debtor_last_[d] = e;
  debtor_first_[d] = e;
}

void DebtLedger::detach(std::uint32_t e, std::uint32_t debtor_previous) {
  const Entry entry = entries_[e];
  (entry.previous == kNone ? head_ : entries_[entry.previous].next) = entry.next;
  (entry.next == kNone ? tail_ : entries_[entry.next].previous) = entry.previous;
  const std::uint32_t d = entry.debt.debtor.index;
  (debtor_previous == kNone ? debtor_first_[d] : entries_[debtor_previous].debtor_next) =
      entry.debtor_next;
  if (entry.debtor_next == kNone) debtor_last_[d] = debtor_previous;
}

bool DebtLedger::find_entry(const Debt& debt, std::uint32_t& e,
                            std::uint32_t& debtor_previous) const {
  if (debt.debtor.index >= debtor_first_.size()) return false;
  // A debtor's thread is in ledger order, so its first match is the first from the head.
  debtor_previous = kNone;
  for (e = debtor_first_[debt.debtor.index]; e != kNone; e = entries_[e].debtor_next) {
    if (entries_[e].debt == debt) return true;
    debtor_previous = e;
  }
  return false;
}

bool DebtLedger::remove_debt(const Debt& debt) {
  std::uint32_t e, before;
  if (!find_entry(debt, e, before)) return false;
  detach(e, before);
  if (!tails_.empty()) tails_.erase(e);
  free_.push_back(e);
  --size_;
  return true;
}

bool DebtLedger::repost_debt(const Debt& debt, amount new_sum) {
  std::uint32_t e, before;
  if (!find_entry(debt, e, before)) return false;
  detach(e, before);
  entries_[e].debt.sum = new_sum;
  link_at_front(e);
  return true;
}

std::optional<amount> DebtLedger::find_pair_debt(FirmId debtor, FirmId creditor) const {
  std::optional<amount> first;
  find_debt(debtor, [&](amount sum, FirmId to) {
    if (to != creditor) return true;
    first = sum;
    return false;
  });
  return first;
}

}  // namespace zachet::ledger
