#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/file_layer.h"

namespace zachet::cli {

enum class BatchOutput {
  list,   // number, sum and names of every chain, one per line
  count,  // the number of chains and the total number of names
};

// The dialogue's load and search without a screen, for scripts: "db.txt"
// from the current directory, never written. `debtor` is CP866 already.
// Each chain is written as it is found, to the descriptor `out`, which is
// closed at the end. Errors become one line on `errors` with the number and
// its message; a failed write, one line naming standard output. Returns the
// exit status (the error number modulo 256, EX_IOERR, or 0).
int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, int out, std::FILE* errors);

}  // namespace zachet::cli
