#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/checked_output.h"
#include "cli/ordered_writer.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "offset/chain_search.h"

namespace zachet::cli {

// Writes the listing of every chain from `start` to `out` (cli/listing_lines.h
// gives its lines): on one thread as the walk meets them, or on `threads`
// once the tree is large enough to split (cli/ordered_writer.h), the same
// bytes either way. `progress` is called on the calling thread with the
// chains found or written. A failed write ends the listing quietly: `out`
// keeps its error. Returns the most bytes the threads held made and not yet
// written, 0 on one thread.
std::size_t write_chain_listing(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                ledger::FirmId start, std::int16_t limit, std::size_t threads,
                                CheckedOutput& out, const offset::SearchCheck& progress,
                                OrderedWriter::Sizes sizes = {});

}  // namespace zachet::cli
