#pragma once

#include <cstdio>

#include "files/file_layer.h"

namespace zachet::cli {

// `zachet check`: reads the ledger `path` as the dialogue's load does, goes
// on past each error, and writes to the descriptor `out` (closed at the
// end) every error, then every warning, each as
//     FILE:LINE:COLUMN: error NUMBER: text    or    FILE:LINE:COLUMN: warning: text
// and a last line summing them up. Returns 0 when the dialogue would load
// the ledger (and, when `strict`, nothing was warned of), 6 otherwise; a
// file that cannot be read, one line on `errors` and its error's status.
int run_ledger_check(const char* path, bool strict, files::FileLayer& files, int out,
                     std::FILE* errors);

}  // namespace zachet::cli
