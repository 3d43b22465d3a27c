#pragma once

#include <cstddef>
#include <cstdint>

#include "clearing/clearing.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::clearing {

// A clearing checked against the ledger alone, without the solver.
struct ClearingCheck {
  std::size_t firms = 0;
  // Firms whose net position (owed to them less what they owe) differs
  // before and after the cancellations.
  std::size_t firms_changed = 0;
  // Cancellations outside 0..the debt, or on a debt that takes no part.
  std::size_t out_of_range = 0;
  std::int64_t total_cancelled = 0;  // summed again from the cancellations
  bool passed(const Clearing& clearing) const {
    return firms_changed == 0 && out_of_range == 0 && total_cancelled == clearing.total_cancelled;
  }
};

// The clearing must have one cancellation per debt of this ledger.
ClearingCheck check_clearing(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                             const Clearing& clearing);

}  // namespace zachet::clearing
