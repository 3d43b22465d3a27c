#pragma once

#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"
#include "sheets/firms_table.h"

namespace zachet::cli {

// `zachet firms`: every firm of the ledger `path` with what it owes, what it
// is owed, the net and its number of debts (sheets/firms_table), in `order`,
// to the descriptor `out`, which is closed at the end. The ledger is never
// written. Returns the exit status (base/exit_status.h).
// What firms is given.
struct FirmsArguments {
  std::string ledger = ledger::kFactFileName;                    // -f FILE
  sheets::FirmOrder firm_order = sheets::FirmOrder::appearance;  // --sort
  bool reverse = false;                                          // --reverse
  OutputFormat format = OutputFormat::tsv;                       // --format
};

int run_firms(const FirmsArguments& arguments, files::FileLayer& files, int out, std::FILE* errors);

extern const Command kFirmsCommand;

}  // namespace zachet::cli
