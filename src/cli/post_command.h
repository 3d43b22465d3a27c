#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/chain_line.h"
#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// What post is given.
struct PostArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string debtor;                          // CP866
  std::int16_t amount = 0;
  std::int64_t chain_number = 0;               // N
  std::optional<std::string> expected_chain;   // --expect: UTF-8 names, tab-separated
  std::optional<ledger::amount> expected_sum;  // --expect with list's whole line
  // --chain instead of N: best's line (the sum and the names) or the names
  // alone; the sum, when given, must still be the chain's.
  std::optional<ChainLine> chain;
  bool dry_run = false;  // --dry-run
};

// `zachet post`: offsets chain `command.chain_number` of the numbering
// `zachet list` prints for DEBTOR and AMOUNT, with the dialogue's posting
// and its save (2003 when the ledger changed since this command read it),
// and writes the chain as list does (number, the sum posted, the names) to
// the descriptor `out`, which is closed at the end. With --expect the chain
// must have exactly those names, and with a sum that sum. With --chain that
// very chain is posted, if it is one of the ledger (and its sum the one
// given), and written as best does (the sum, the names). With --dry-run
// the line on what limits the sum (cli/chain_why.h) and each rewritten
// line as it is and as it would be are written, and the ledger is not. A
// chain that is not there, not the one expected, or whose offset is
// refused: one line on `errors`, nothing written, status 5. Returns the
// exit status (base/exit_status.h).
int run_post(const PostArguments& command, files::FileLayer& files, int out, std::FILE* errors);

extern const Command kPostCommand;

}  // namespace zachet::cli
