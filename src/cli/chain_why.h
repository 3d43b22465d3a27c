#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ledger/firm_names.h"
#include "offset/first_debts.h"

namespace zachet::cli {

// The line after a chain that says what limits its sum, tab-separated:
// "why", then "amount" and the amount typed, or the limiting debt's line
// number in the ledger, its debtor, its creditor (UTF-8) and its amount;
// with its line feed.
std::string why_line(const ledger::FirmNames& names, const offset::ChainLimit& limit);

// The line after the first chain's that draws it: "graph", a tab, and the
// `zachet graph` command for the ledger at `ledger_path`, its sum and names
// as shell words (a name's control bytes as their glyphs);
// with its line feed. `path` runs from the first debtor on.
std::string graph_line(const ledger::FirmNames& names, std::span<const ledger::FirmId> path,
                       ledger::amount sum, std::string_view ledger_path);

}  // namespace zachet::cli
