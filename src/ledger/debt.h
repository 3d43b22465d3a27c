#pragma once

#include <cstdint>

#include "ledger/firm_names.h"

namespace zachet::ledger {

// A money amount: 16-bit signed, compared as signed, 16-bit arithmetic.
using amount = std::int16_t;

// One debt: the debtor owes the creditor the amount.
struct Debt {
  FirmId debtor;
  amount sum = 0;
  FirmId creditor;
  friend bool operator==(const Debt&, const Debt&) = default;
};

}  // namespace zachet::ledger
