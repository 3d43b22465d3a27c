#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// What undo is given.
struct UndoArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::optional<std::uint64_t> down_to;        // N
};

// `zachet undo`: puts back the ledger's bytes from before its journal's
// last carried-out record (or before record `down_to`, taking back every
// carried-out record from the last down to it), through the atomic
// replace, and puts that on record as "undo". Refused, one line on
// `errors` and nothing written, when the ledger is not as the last record
// left it or the old bytes are no longer kept. Returns the exit status
// (base/exit_status.h).
int run_undo(const UndoArguments& command, files::FileLayer& files, int out, std::FILE* errors);

extern const Command kUndoCommand;

}  // namespace zachet::cli
