/*
 * Runs the chain search into an OrderedWriter and ends quietly when the output fails, leaving the
 * caller to find the error in `out`.
 */
#include "cli/chain_listing.h"

namespace zachet::cli {

std::size_t write_chain_listing(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                ledger::FirmId start, std::int16_t limit, std::size_t threads,
                                CheckedOutput& out, const offset::SearchCheck& progress,
                                OrderedWriter::Sizes sizes) {
  OrderedWriter writer(names, out, progress, sizes);
  try {
    offset::list_chains(ledger, names.size(), start, limit, threads, writer);
  } catch (const OutputFailed&) {
    // the output keeps the write's error
  }
  // Also reached after a failed write, which is why `writer` is declared outside the try.
  return writer.most_waiting_seen();
}

}  // namespace zachet::cli
