#pragma once

#include <cstdio>
#include <string>

#include "base/progress_pace.h"
#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"
#include "sheets/csv_format.h"
#include "sheets/csv_import.h"

namespace zachet::cli {

// `zachet import`: the sheet `sheet` (sheets/csv_import) becomes the ledger
// `path`, written by the crash-safe save only when every row is good. A
// ledger that exists is replaced only when `replace` is given, and then
// only while it is as this command read it (2003 otherwise); one that does
// not is made, unless another appears meanwhile. Each problem of the sheet
// is one line on `errors` (status 7). Nothing goes to the descriptor
// `out`, which is closed at the end. On a terminal's `errors`, a long
// read of the sheet or the ledger shows how far it has got
// (cli/progress_line.h), timed by `clock`. Both are read on
// `reading.threads` threads. Returns the exit status (base/exit_status.h).
int run_import(const char* path, const char* sheet, const sheets::SheetReading& reading,
               bool replace, files::FileLayer& files, int out, std::FILE* errors,
               MonotonicClock clock = steady_now);

// What import is given.
struct ImportArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string sheet;                           // FILE.csv
  sheets::SheetReading reading;                // --separator, --encoding, --replace-characters
  bool replace = false;                        // --replace
};

extern const Command kImportCommand;

}  // namespace zachet::cli
