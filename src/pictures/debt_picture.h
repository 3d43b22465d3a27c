#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ledger/debt.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::pictures {

// How one debt is drawn.
enum class DebtStyle { plain, chain, faded, cleared };

// One debt of the picture.
struct PictureDebt {
  std::size_t position = 0;  // in ledger order
  ledger::Debt debt;
  DebtStyle style = DebtStyle::plain;
  // What the debt would be after the offset or the clearing, when drawn so.
  std::optional<ledger::amount> after;
};

// What a picture holds: firms by number, debts in ledger order.
struct Picture {
  std::vector<ledger::FirmId> firms;
  std::vector<bool> faded_firms;  // by place in `firms`
  std::vector<PictureDebt> debts;
  std::optional<ledger::amount> chain_sum;  // when a chain is drawn
};

// A chain's debts.
struct ChainDebts {
  std::vector<std::size_t> positions;  // in ledger order, one per adjacent pair
  ledger::amount sum = 0;
};

// The firms within `depth` debts of `centre`, either way, by firm number.
std::vector<bool> firms_around(const ledger::DebtLedger& ledger, std::size_t firm_count,
                               ledger::FirmId centre, std::size_t depth);

// What to draw: the firms `shown` (every firm when empty) and the debts
// between them; a chain thick, the rest faded; or, given a clearing's
// cancellations (by ledger order), each debt with what it would keep.
struct PictureRequest {
  std::vector<bool> shown;
  std::optional<ChainDebts> chain;
  const std::vector<ledger::amount>* cancelled = nullptr;
};

Picture make_picture(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     const PictureRequest& request);

}  // namespace zachet::pictures
