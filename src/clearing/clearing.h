#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::clearing {

// Debts that stay as they are, by reason; each counts under the first that
// fits: not positive, then a positive debt of a firm to itself.
struct LeftOut {
  std::size_t zero = 0;
  std::size_t negative = 0;
  std::size_t self = 0;
};

// The clearing of a ledger: what each debt gives up, and its totals.
struct Clearing {
  // For every debt in ledger order, the amount cancelled: 0..the debt.
  std::vector<ledger::amount> cancelled;
  // Debts taking part: positive, between two different firms.
  std::size_t debts_taking_part = 0;
  std::size_t firms_taking_part = 0;
  LeftOut left_out;
  std::int64_t total_debt = 0;  // of the debts taking part
  std::int64_t total_cancelled = 0;
  // Sets of firms strongly connected by debts, solved one by one; only
  // debts inside one can lie on a cycle.
  std::size_t components = 0;  // of two or more firms
  std::size_t largest_component_firms = 0;
  std::size_t largest_component_debts = 0;  // the component with most debts
};

// How far a clearing has got, for a progress line: told as it begins to
// find the components, and before each component is solved.
struct ClearingStep {
  enum class Kind { components, solving } kind = Kind::components;
  std::size_t debts_solved = 0;    // solving: in the components solved so far
  std::size_t debts_to_solve = 0;  // in all components
  std::size_t next_debts = 0;      // in the component solved next
};
using ClearingWatch = std::function<void(const ClearingStep&)>;

// Cancels along every cycle of debts at once, as much as possible: for every
// firm the total cancelled on what it owes equals the total cancelled on what
// it is owed, and the total cancelled is the largest such. The same ledger
// gives the same cancellations on every run. `watch`, when given, is told
// each step.
Clearing clear_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     const ClearingWatch& watch = {});

}  // namespace zachet::clearing
