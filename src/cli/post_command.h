#pragma once

#include <cstdio>

#include "cli/command_line.h"
#include "files/file_layer.h"

namespace zachet::cli {

// `zachet post`: offsets chain `command.chain_number` of the numbering
// `zachet list` prints for DEBTOR and AMOUNT, with the dialogue's posting
// and its save (2003 when the ledger changed since this command read it),
// and writes the chain as list does (number, the sum posted, the names) to
// the descriptor `out`, which is closed at the end. With --expect the chain
// must have exactly those names; with --dry-run each rewritten line is
// written as it is and as it would be, and the ledger is not written. A
// chain that is not there, not the one expected, or whose offset is
// refused: one line on `errors`, nothing written, status 5. Returns the
// exit status (base/exit_status.h).
int run_post(const CommandLine& command, files::FileLayer& files, int out, std::FILE* errors);

}  // namespace zachet::cli
