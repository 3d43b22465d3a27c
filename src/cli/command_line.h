#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ledger/fact_file.h"
#include "sheets/csv_format.h"
#include "sheets/firms_table.h"

namespace zachet::cli {

// What the command line asks for: the dialogue, a text to print, or one of
// the commands of cli/commands.h.
enum class Mode {
  interactive,
  help,
  version,
  list,
  count,
  check,
  firms,
  post,
  export_sheet,
  import_sheet,
  clear,
  usage_error,
};

// Every argument any command takes; each command reads the ones it takes.
struct CommandLine {
  Mode mode = Mode::interactive;
  std::string debtor;  // CP866
  std::int16_t amount = 0;
  std::string problem;                         // for usage_error: one line, without "zachet: "
  std::string ledger = ledger::kFactFileName;  // -f FILE
  bool strict = false;                         // --strict
  std::size_t max_errors = 100;                // --max-errors N: check stops after N; 0: never
  bool post = false;                           // --post: write the result to the ledger
  std::string help;                            // for help: the text to print

  sheets::FirmOrder firm_order = sheets::FirmOrder::appearance;  // --sort
  std::int64_t chain_number = 0;                                 // N of post
  std::optional<std::string> expected_chain;  // --expect: UTF-8 names, tab-separated
  bool dry_run = false;                       // --dry-run
  // The CSV file: import's FILE.csv, or export's -o (empty: standard output).
  std::string sheet;
  sheets::CsvFormat sheet_format;  // --separator, --bom
  bool replace = false;            // --replace
};

// Reads the arguments with CLI11 (header-only, from the distribution): it
// knows subcommands, "--" and negative numbers as values, which a
// hand-written parser or getopt_long (no subcommands, "-5" taken for an
// option) would each need taught. Its own messages and exit codes are not
// used: every problem becomes one line of our own.
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace zachet::cli
