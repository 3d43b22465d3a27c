#pragma once

#include <cstdio>
#include <string>

#include "base/progress_pace.h"
#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// `zachet check`: reads the ledger `path` as the dialogue's load does, goes
// on past each error, and writes to the descriptor `out` (closed at the
// end) every error, then every warning, each as
//     FILE:LINE:COLUMN: error NUMBER: text    or    FILE:LINE:COLUMN: warning: text
// and a last line summing them up. A line that loads but that no save
// could write is an error too. With `max_errors` > 0 it stops after that
// many errors, with a line saying how many lines were left unread.
// In another `format` each finding is a record (cli/output_format.h): the
// last line and the stop go to `errors` beside tsv and csv, into the
// summary of json. Returns 0 when the dialogue would load the ledger and could save it
// (and, when `strict`, nothing was warned of), 6 otherwise; a file that
// cannot be read or is no regular file, one line on `errors` and its
// error's status. On a terminal's `errors`, a long read shows how far it
// has got (cli/progress_line.h), timed by `clock`. The file is read on the
// calling thread and checked on `threads` (ledger/parallel_check.h), with
// the same output as on one.
int run_ledger_check(const char* path, bool strict, std::size_t max_errors, files::FileLayer& files,
                     int out, std::FILE* errors, OutputFormat format = OutputFormat::text,
                     MonotonicClock clock = steady_now, std::size_t threads = 1);

// What check is given.
struct CheckArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  bool strict = false;                         // --strict
  std::size_t max_errors = 100;                // --max-errors N: stops after N; 0: never
  OutputFormat format = OutputFormat::text;    // --format
};

extern const Command kCheckCommand;

}  // namespace zachet::cli
