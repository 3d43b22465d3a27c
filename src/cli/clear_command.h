#pragma once

#include <cstdio>
#include <string>

#include "base/progress_pace.h"
#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// `zachet clear`: loads the ledger `path`, cancels along every cycle of debts
// at once as much as possible (clearing/clearing.h) and writes to the
// descriptor `out` (closed at the end) one line per debt that changes, in
// ledger order, in UTF-8, under a header:
//     LINE \t DEBTOR \t CREDITOR \t AMOUNT \t CANCELLED \t REMAINING
// then the summary with the self-check, and a last line saying what became
// of the file. With `post`, the cancellations are saved first, with the
// crash-safe save that refuses a file changed since it was read (2003); a
// clearing that fails its self-check is never saved (status 70). Without
// `post` nothing is written. In tsv and csv the report is the sheet of
// every positive debt, the file's line on `errors`; in json the changed
// debts and a summary (cli/output_format.h). Errors become one line on
// `errors`; returns the exit status (base/exit_status.h). On a terminal's
// `errors`, a long run shows its steps (cli/progress_line.h), timed by `clock`.
int run_clear_command(const char* path, bool post, files::FileLayer& files, int out,
                      std::FILE* errors, OutputFormat format = OutputFormat::text,
                      MonotonicClock clock = steady_now);

// What clear is given.
struct ClearArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  bool post = false;                           // --post: write the result to the ledger
  OutputFormat format = OutputFormat::text;    // --format
};

extern const Command kClearCommand;

}  // namespace zachet::cli
