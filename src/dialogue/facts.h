#pragma once

#include <cstdint>

#include "dialogue/firm_names.h"

namespace zachet::dialogue {

// A money amount: 16-bit signed, compared as signed, 16-bit arithmetic.
using amount = std::int16_t;

// One debt: the debtor owes the creditor the amount.
struct db_dan {
  firm_name debtor;
  amount sum = 0;
  firm_name creditor;
  friend bool operator==(const db_dan&, const db_dan&) = default;
};

}  // namespace zachet::dialogue
