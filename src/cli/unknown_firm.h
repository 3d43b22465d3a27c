#pragma once

#include <string>
#include <string_view>

#include "ledger/firm_names.h"

namespace zachet::cli {

// The line for a DEBTOR (CP866) the ledger `path` does not name, with up to
// three near names:
//     zachet: no firm named "Альфа " in db.txt; near names: "Альфа"
std::string unknown_firm_line(const ledger::FirmNames& names, std::string_view debtor,
                              std::string_view path);

}  // namespace zachet::cli
