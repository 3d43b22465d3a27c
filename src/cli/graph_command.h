#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

// What graph is given; firm names are CP866 once checked.
struct GraphArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string picture;                         // -o OUT: .svg, .png, .pdf or .dot
  std::string around;                          // --around FIRM, empty for the whole ledger
  std::size_t depth = 2;                       // --depth N
  std::string chain;                           // --chain LINE, as list or best prints it
  bool clear = false;                          // --clear
  std::size_t max_firms = 200;
  std::size_t max_debts = 1000;
};

// `zachet graph`: loads the ledger and draws its debts with Graphviz, as
// DOT on `out` (closed at the end) without -o, else into the file -o
// names, in the format of its extension, replacing it crash-safely. A
// picture past --max-firms or --max-debts is refused (status 2) with its
// size; an unknown firm gives status 4, a chain the ledger does not hold
// status 5. Errors become one line on `errors`; returns the exit status.
int run_graph_command(const GraphArguments& arguments, files::FileLayer& files, int out,
                      std::FILE* errors);

extern const Command kGraphCommand;

}  // namespace zachet::cli
