#pragma once

#include <cstdio>
#include <string>

#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"
#include "sheets/csv_format.h"

namespace zachet::cli {

// `zachet export`: the ledger `path` as CSV (sheets/csv_export) to the
// descriptor `out`, or, when `sheet` is not empty, to that file, replaced
// whole by the crash-safe save (never the ledger itself). `out` is closed
// at the end. The lines of the ledger with text behind ")", which a sheet
// does not carry, are named on `errors`; the ledger is never written.
// Returns the exit status (base/exit_status.h).
int run_export(const char* path, const std::string& sheet, sheets::CsvFormat format,
               files::FileLayer& files, int out, std::FILE* errors);

// What export is given.
struct ExportArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string sheet;                           // -o FILE.csv; empty: standard output
  sheets::CsvFormat sheet_format;              // --separator, --bom, --raw
};

extern const Command kExportCommand;

}  // namespace zachet::cli
