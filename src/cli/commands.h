#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "cli/command_line.h"
#include "files/file_layer.h"

namespace zachet::cli {

// Where a command without a screen reads and writes.
struct BatchRun {
  files::FileLayer& files;
  int out;  // standard output, closed at the end
  std::FILE* errors;
  std::size_t threads = 1;  // for the chain search
};

// Which arguments the parser gives a command, beyond -f FILE and --help.
struct Takes {
  bool debtor_and_amount = false;  // DEBTOR AMOUNT
  bool strict = false;             // --strict
  bool max_errors = false;         // --max-errors N
  bool post = false;               // --post
  bool sort = false;               // --sort ORDER
  bool chain = false;              // N, --expect NAMES, --dry-run (after DEBTOR AMOUNT)
  bool sheet_out = false;          // -o FILE.csv, --separator SEP, --bom, --raw
  bool sheet_in = false;           // FILE.csv, --separator SEP, --replace
};

// One subcommand. To add one: a Mode, an entry in the table (commands.cpp)
// and its run function; an argument of a new kind: a field of CommandLine,
// a flag here, and its lines in the parser (command_line.cpp).
struct Command {
  std::string_view name;
  Mode mode;
  Takes takes;
  std::string_view synopsis;     // after "zachet NAME "
  std::string_view summary;      // its line in zachet --help
  std::string_view description;  // the rest of zachet NAME --help
  // The exit status (base/exit_status.h).
  int (*run)(const CommandLine& command, BatchRun& where);
};

// Every subcommand, in the order --help lists them.
std::span<const Command> commands();

// The help texts: the whole program's and one command's.
std::string program_help_text();
std::string command_help(const Command& command);

// Runs the command the parsed command line names.
int run_command(const CommandLine& command, BatchRun& where);

}  // namespace zachet::cli
