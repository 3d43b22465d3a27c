#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "clearing/clearing.h"
#include "clearing/clearing_check.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::clearing {

// Turns a firm's name, as the ledger holds its bytes, into the text to show.
using NameText = std::function<std::string(std::string_view name)>;
// Takes the report block by block.
using TextSink = std::function<void(std::string_view text)>;

// The sum of the firms' positive net positions (owed to them less what
// they owe) over the debts taking part: the least total debt that leaves
// every firm's position as it is. A clearing keeps it; `after` counts the
// debts less their cancellations.
struct NetInternalDebt {
  std::int64_t before = 0;
  std::int64_t after = 0;
};
NetInternalDebt net_internal_debt(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                  const Clearing& clearing);

// A header line, then one line per debt the clearing changes, in ledger
// order: its line of the ledger, debtor, creditor, the debt, the amount
// cancelled and what remains, separated by tabs; nothing when no debt
// changes. Each firm's name goes through `name_text` once.
void write_changed_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                         const Clearing& clearing, const NameText& name_text,
                         const TextSink& write);

// The totals, the net internal debt and the self-check, one line each.
std::string clearing_summary(const Clearing& clearing, const ClearingCheck& check,
                             const NetInternalDebt& net);

// `part` of `whole` in hundredths of a percent, rounded half up: 200 of 300
// is 6667; 0 when `whole` is not positive.
std::int64_t share_hundredths(std::int64_t part, std::int64_t whole);

}  // namespace zachet::clearing
