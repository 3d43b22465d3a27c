#pragma once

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

// One line per debt the clearing changes, in ledger order: debtor, creditor,
// the debt before, the amount cancelled, the debt after, separated by tabs.
// Each firm's name goes through `name_text` once.
void write_changed_debts(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                         const Clearing& clearing, const NameText& name_text,
                         const TextSink& write);

// The totals and the self-check, one line each.
std::string clearing_summary(const Clearing& clearing, const ClearingCheck& check);

}  // namespace zachet::clearing
