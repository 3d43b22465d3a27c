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
// Errors become one line on `errors` with the number and its message;
// returns the exit status (the error number modulo 256, or 0).
int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, std::FILE* out, std::FILE* errors);

}  // namespace zachet::cli
