#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "base/progress_pace.h"
#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"
#include "offset/chain_table.h"

namespace zachet::cli {

// What best is given.
struct BestArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string debtor;                          // CP866
  std::int16_t amount = 0;
  std::size_t wanted = 10;                   // -n K
  std::optional<std::size_t> most_firms;     // --max-firms N
  bool why = false;                          // --why
  OutputFormat format = OutputFormat::text;  // --format
};

// `zachet best`: the K chains from DEBTOR with the largest sums, largest
// first (offset/best_chains.h gives the order), each as one line to the
// descriptor `out`, closed at the end: the sum, then a tab before each name
// from the firm that owes nothing; with --why, each followed by the line
// that says what limits it (cli/chain_why.h); or as records in `format`
// (cli/output_format.h). The paths the search holds
// take at most `memory_bound` bytes (1007 past it). A long search shows
// how many paths it has taken on `errors` (cli/progress_line.h), timed by
// `clock`. Returns the exit status (base/exit_status.h).
int run_best(const BestArguments& command, files::FileLayer& files, int out, std::FILE* errors,
             std::size_t memory_bound = offset::ChainTable::kNoBound,
             const MonotonicClock& clock = steady_now);

extern const Command kBestCommand;

}  // namespace zachet::cli
