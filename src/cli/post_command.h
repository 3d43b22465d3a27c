#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// What post is given.
struct PostArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string debtor;                          // CP866
  std::int16_t amount = 0;
  std::int64_t chain_number = 0;              // N
  std::optional<std::string> expected_chain;  // --expect: UTF-8 names, tab-separated
  bool dry_run = false;                       // --dry-run
};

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
int run_post(const PostArguments& command, files::FileLayer& files, int out, std::FILE* errors);

extern const Command kPostCommand;

}  // namespace zachet::cli
