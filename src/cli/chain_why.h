#pragma once

#include <string>

#include "ledger/firm_names.h"
#include "offset/first_debts.h"

namespace zachet::cli {

// The line after a chain that says what limits its sum, tab-separated:
// "why", then "amount" and the amount typed, or the limiting debt's line
// number in the ledger, its debtor, its creditor (UTF-8) and its amount;
// with its line feed.
std::string why_line(const ledger::FirmNames& names, const offset::ChainLimit& limit);

}  // namespace zachet::cli
