#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/progress_pace.h"
#include "cli/command.h"
#include "cli/output_format.h"
#include "files/file_layer.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

enum class BatchOutput {
  list,   // number, sum and names of every chain, one per line
  count,  // the number of chains and the total number of names
};

// The dialogue's load and search without a screen, for scripts: the ledger
// `path` ("db.txt" from the current directory), never written. `debtor` is
// CP866 already. Each chain is written as it is found, to the descriptor
// `out`, which is closed at the end. Errors become one line on `errors`
// (cli/error_line.h); a debtor the ledger does not name, one line with up to
// three near names (the count still prints "0 0"); a failed write, one line
// naming standard output. A long search shows its count on `errors`
// (cli/progress_line.h), timed by `clock`. Both search on `threads`
// threads; the listing's lines are then made apart and written in its order
// (cli/ordered_writer.h). With `bounds`, on one thread: the first
// `bounds.limit` chains of the numbering, a note on `errors` when there
// were more; only chains of at most `bounds.most_firms` firms, listed
// without numbers; after each chain the line that says what limits it
// (cli/chain_why.h). A `format` other than text writes the chains of list
// as records (cli/output_format.h): tsv's rows are the lines under a
// header; csv and json are made on one thread. Returns the exit status
// (base/exit_status.h).
struct ListingBounds {
  std::optional<std::size_t> limit;       // --limit N
  std::optional<std::size_t> most_firms;  // --max-firms N
  bool why = false;                       // --why, of list only
  bool any() const { return limit || most_firms || why; }
};
int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, int out, std::FILE* errors,
                      const char* path = ledger::kFactFileName, std::size_t threads = 1,
                      const MonotonicClock& clock = steady_now, const ListingBounds& bounds = {},
                      OutputFormat format = OutputFormat::text);

// What list and count are given.
struct ListArguments {
  std::string ledger = ledger::kFactFileName;  // -f FILE
  std::string debtor;                          // CP866
  std::int16_t amount = 0;
  ListingBounds bounds;
  OutputFormat format = OutputFormat::text;  // --format, of list only
};

extern const Command kListCommand;
extern const Command kCountCommand;

}  // namespace zachet::cli
