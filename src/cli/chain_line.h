#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ledger/debt.h"
#include "ledger/firm_names.h"

namespace zachet::cli {

// A chain as the commands print it, read back: `list`'s line (number, sum,
// names), `best`'s (sum, names) or the names alone, tab-separated, the
// names from the firm that owes nothing to the first debtor.
struct ChainLine {
  std::optional<std::int64_t> number;
  std::optional<ledger::amount> sum;
  std::vector<std::string> names;  // UTF-8, as printed
};

// Reads `text` (one line, its line feed allowed). Leading fields that are
// whole numbers (an optional "-" and digits) are the number and the sum
// when two such fields come before at least two names, the sum when one
// does; the rest are names. So a firm named like a number is given after
// the sum. What is wrong with the line, one phrase, when it is no chain.
Result<ChainLine, std::string> read_chain_line(std::string_view text);

// The names of a chain as the lines print them: from the firm that owes
// nothing, tab-separated, in UTF-8 (control bytes as glyphs). `path` runs
// from the first debtor on.
std::string chain_names_text(const ledger::FirmNames& names, std::span<const ledger::FirmId> path);

}  // namespace zachet::cli
