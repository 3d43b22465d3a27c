#include "cli/chain_listing.h"

#include <chrono>
#include <span>

#include "cli/listing_lines.h"

namespace zachet::cli {

std::size_t write_chain_listing(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                                ledger::FirmId start, std::int16_t limit, std::size_t threads,
                                CheckedOutput& out, const offset::SearchCheck& progress,
                                OrderedListing::Sizes sizes) {
  // One thread: each chain printed as the walk meets it, so nothing but the
  // path is kept.
  ListingLines lines(names);
  const auto visit = [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
    out.text() += lines.next(path, sum);
    return out.maybe_flush();  // a reader that has gone ends the walk
  };
  // Between chains that come slowly, what is found is written all the same.
  const auto check = [&](std::size_t found) {
    if (progress) progress(found);
    if (!out.write_if_waiting(std::chrono::steady_clock::now())) throw OutputFailed{};
  };
  // Several: the lines are made apart and written in order.
  OrderedListing ordered(names, out, progress, sizes);
  try {
    offset::for_each_chain_in_listing_order(ledger, names.size(), start, limit, visit, check,
                                            threads, &ordered);
    ordered.write_rest();
  } catch (const OutputFailed&) {
    // the output keeps the write's error
  }
  return ordered.most_waiting_seen();
}

}  // namespace zachet::cli
