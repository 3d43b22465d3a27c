#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ledger/debt.h"

namespace zachet::ledger {

// The debt ledger: debts in ledger order. Loading appends at the end; the
// posting moves a debt to the front. A debt is known by its arrival, the
// place it took when it was appended, from 0: in a ledger loaded from a
// file, its line less one. Debts are kept by arrival, with the few the
// posting moved listed apart, so ledger order is those, the one moved last
// first, then every other debt by arrival.
//
// A debt may carry the bytes its line held behind the fact (its tail), so
// that a save writes them back; only debts that have one cost memory.
//
// Enumerations are visitors, called for each debt in ledger order; a
// visitor returns false to abandon the enumeration. The ledger must not be
// changed while an enumeration runs.
class DebtLedger {
 public:
  void append_debt(const Debt& debt, std::string_view tail = {});
  // Appends every debt of `part`, in its ledger order, with its tail and
  // its firms renumbered: firm f becomes ids[f.index].
  void append_renumbered(const DebtLedger& part, std::span<const FirmId> ids);
  // Moves the debt of that arrival to the front with `new_sum`, its tail
  // kept. `arrival` is below size().
  void repost_debt(std::size_t arrival, amount new_sum);

  // Every debt in ledger order: visit(const Debt&).
  template <class Visit>
  void list_debts(Visit&& visit) const {
    for_each_arrival([&](std::uint32_t a) { return visit(std::as_const(debts_[a])); });
  }
  // The same with each debt's tail: visit(const Debt&, std::string_view tail).
  template <class Visit>
  void list_debts_with_tails(Visit&& visit) const {
    list_debts_with_arrivals(
        [&](const Debt& debt, std::string_view tail, std::size_t) { return visit(debt, tail); });
  }
  // The same with each debt's arrival: visit(const Debt&, tail, arrival).
  template <class Visit>
  void list_debts_with_arrivals(Visit&& visit) const {
    for_each_arrival([&](std::uint32_t a) {
      return visit(std::as_const(debts_[a]), tail_of(a), std::size_t{a});
    });
  }

  // Every debt in ledger order gets the sum change(const Debt&) returns; no
  // debt moves.
  template <class Change>
  void change_sums(Change&& change) {
    for_each_arrival([&](std::uint32_t a) {
      debts_[a].sum = change(std::as_const(debts_[a]));
      return true;
    });
  }

  std::size_t size() const { return debts_.size(); }
  // The tail of the debt of that arrival (empty when it has none).
  std::string_view tail_of(std::size_t arrival) const {
    if (tails_by_arrival_.empty()) return {};
    const auto found = tails_by_arrival_.find(static_cast<std::uint32_t>(arrival));
    return found == tails_by_arrival_.end() ? std::string_view() : found->second;
  }
  // No debt has moved: ledger order is arrival order.
  bool in_arrival_order() const { return front_.empty(); }
  // Every debt by arrival, for readers that split the ledger.
  std::span<const Debt> debts_by_arrival() const { return debts_; }
  // Forgets every debt, keeping the room they took.
  void clear() {
    debts_.clear();
    front_.clear();
    moved_.clear();
    tails_by_arrival_.clear();
  }
  // Room for about this many debts, so loading does not copy the ledger as it grows.
  void reserve(std::size_t debts) { debts_.reserve(debts); }

 private:
  // Each arrival in ledger order: visit(std::uint32_t) returns false to stop.
  template <class Visit>
  void for_each_arrival(Visit&& visit) const {
    for (std::size_t k = front_.size(); k-- > 0;)
      if (!visit(front_[k])) return;
    std::uint32_t from = 0;
    for (const std::uint32_t skipped : moved_) {
      for (std::uint32_t a = from; a < skipped; ++a)
        if (!visit(a)) return;
      from = skipped + 1;
    }
    const auto end = static_cast<std::uint32_t>(debts_.size());
    for (std::uint32_t a = from; a < end; ++a)
      if (!visit(a)) return;
  }

  std::vector<Debt> debts_;           // by arrival
  std::vector<std::uint32_t> front_;  // the arrivals moved to the front, the front one last
  std::vector<std::uint32_t> moved_;  // the same, ascending: skipped in the arrival order
  std::unordered_map<std::uint32_t, std::string> tails_by_arrival_;
};

}  // namespace zachet::ledger
