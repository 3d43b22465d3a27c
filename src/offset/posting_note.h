#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "ledger/journal_record.h"

namespace zachet::offset {

// What the save of a posting puts on record: `command` ("post" or
// "dialogue") with the first debtor, the amount typed, the chain's number,
// its names from the first debtor on and its sum, and each debt changed.
// `posted` is the ledger as loaded and then posted once, so that a debt's
// line before is its arrival and the rewritten debts stand at the front.
ledger::SaveNote posting_note(const ledger::FirmNames& names, const ledger::DebtLedger& posted,
                              std::string command, std::string_view debtor,
                              std::int64_t typed_amount, std::int64_t number,
                              std::span<const ledger::FirmId> path, ledger::amount sum);

}  // namespace zachet::offset
