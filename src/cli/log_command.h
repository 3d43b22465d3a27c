#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// What log is given.
struct LogArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::optional<std::string> firm;             // --firm NAME, UTF-8
  std::optional<std::string> since;            // --since DATE
  OutputFormat format = OutputFormat::text;    // --format
};

// `zachet log`: the records of the ledger's journal, oldest first, one line
// each (number, time, user, command, what it changed, and "not carried
// out" where it was not), or with `json` each record as a JSON line with
// "carried_out" added; to the descriptor `out`, closed at the end. Only
// the records that name the firm, or are as recent as the date, when
// asked. The journal is read on `threads` threads. Returns the exit status
// (base/exit_status.h).
int run_log(const LogArguments& command, files::FileLayer& files, int out, std::FILE* errors,
            std::size_t threads = 1);

extern const Command kLogCommand;

}  // namespace zachet::cli
