/*
 * Loads a ledger, writes either the chains from one debtor or just their totals, and turns the
 * outcome into an exit status. The work runs in write_listing, which brings a run-time error back
 * as a value, so that run_batch_listing can first erase the progress line and finish the output.
 * Only then does it pick what to report: the run-time error first, a failed write second, an
 * unknown debtor last.
 */
#include "cli/batch_listing.h"

#include <optional>
#include <string>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "cli/chain_listing.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "cli/progress_line.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"

namespace zachet::cli {

namespace {

// For a debtor the ledger does not name, the search is skipped and the line is written from the
// default totals, so a count has its line either way.
void count_chains(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                  std::optional<ledger::FirmId> start, std::int16_t limit, std::size_t threads,
                  CheckedOutput& out, const offset::SearchCheck& check) {
  offset::SearchTotals totals;
  if (start) totals = offset::count_chains(ledger, names.size(), *start, limit, threads, check);
  out.text() += std::to_string(totals.chains);
  out.text() += ' ';
  out.text() += std::to_string(totals.names);
  out.text() += '\n';
}

// How a listing ended, short of a failed write.
struct ListingEnd {
  zachet::Result<void> ran;  // or the run-time error that ended it
  std::size_t error_line = 0;
  std::string unknown_debtor;  // its line, for a debtor the ledger does not name
};

// Loads the ledger and writes the listing or the count; a run-time error
// comes back as a value.
ListingEnd write_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                         files::FileLayer& files, CheckedOutput& out, const char* path,
                         std::size_t threads, const offset::SearchCheck& check) {
  ListingEnd end;
  end.ran = zachet::error_of([&] {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    // `end` lives outside the lambda, so a line number stored during the load is still there when
    // the load throws.
    ledger::load_fact_file(files, names, ledger, path, &end.error_line);
    const std::optional<ledger::FirmId> start = names.find(debtor);
    if (output == BatchOutput::count) {
      count_chains(names, ledger, start, limit, threads, out, check);
    } else if (start) {
      write_chain_listing(names, ledger, *start, limit, threads, out, check);
    }
    // Made into text here because `names` ends with the lambda, while the message is printed only
    // after the output is finished.
    if (!start) end.unknown_debtor = unknown_firm_line(names, debtor, path);
  });
  return end;
}

}  // namespace

int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, int out, std::FILE* errors, const char* path,
                      std::size_t threads, const MonotonicClock& clock) {
  CheckedOutput text(files.calls(), out);
  ProgressLine progress(files.calls(), out, errors, clock);
  const ListingEnd end = write_listing(output, debtor, limit, files, text, path, threads,
                                       [&](std::size_t found) { progress.update(found); });
  progress.erase();
  const int written = text.finish();
  // The output has been finished by now, so it may already hold the start of a listing when an
  // error status is returned.
  if (!end.ran) return write_error_line(errors, files, end.ran.error(), path, end.error_line);
  if (const int status = output_status(written, errors); status != exit_status::kDone)
    return status;
  if (end.unknown_debtor.empty()) return exit_status::kDone;
  std::fwrite(end.unknown_debtor.data(), 1, end.unknown_debtor.size(), errors);
  return exit_status::kNoSuchFirm;
}

}  // namespace zachet::cli
