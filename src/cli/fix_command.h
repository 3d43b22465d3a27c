#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"
#include "text/code_page.h"

namespace zachet::cli {

// What fix is given.
struct FixArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::optional<text::Encoding> from;          // --from: otherwise guessed
  bool dry_run = false;                        // --dry-run
  bool replace = false;                        // --replace: plain forms for what 866 lacks
};

// `zachet fix`: the ledger another program wrote (ledger/foreign_ledger)
// in code page 866, loaded before the guarded save replaces the file; a
// report of what changed to the descriptor `out`, closed at the end.
// Returns the exit status (base/exit_status.h).
int run_fix(const FixArguments& arguments, files::FileLayer& files, int out, std::FILE* errors);

// "zachet fix", with -f and the path as a shell word unless it is db.txt.
std::string fix_command_text(std::string_view path);

extern const Command kFixCommand;

}  // namespace zachet::cli
