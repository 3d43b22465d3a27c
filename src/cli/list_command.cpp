#include "cli/list_command.h"

#include <memory>
#include <optional>
#include <string>

#include "base/exit_status.h"
#include "cli/chain_listing.h"
#include "cli/checked_output.h"
#include "cli/debtor_and_amount.h"
#include "cli/ledger_run.h"
#include "cli/progress_line.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"

namespace zachet::cli {

namespace {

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

// Loads the ledger and writes the listing or the count.
void write_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                   files::FileLayer& files, LedgerWork& work, const char* path, std::size_t threads,
                   const offset::SearchCheck& check) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::load_fact_file(files, names, ledger, path, &work.error_line);
  const std::optional<ledger::FirmId> start = names.find(debtor);
  if (output == BatchOutput::count) {
    count_chains(names, ledger, start, limit, threads, work.out, check);
  } else if (start) {
    write_chain_listing(names, ledger, *start, limit, threads, work.out, check);
  }
  if (start) return;
  work.failure = unknown_firm_line(names, debtor, path);
  work.failure_status = exit_status::kNoSuchFirm;
}

template <BatchOutput output>
class List final : public InvocationOf<ListArguments> {
 public:
  explicit List(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    start_.define(options);
  }

  std::string check(std::string_view typed_name) override {
    if (!start_.given()) return std::string(typed_name) + " needs DEBTOR and AMOUNT";
    return start_.take(arguments_.debtor, arguments_.amount);
  }

  int run(BatchRun& where) const override {
    return run_batch_listing(output, arguments_.debtor, arguments_.amount, where.files, where.out,
                             where.errors, arguments_.ledger.c_str(), where.threads);
  }

 private:
  DebtorAndAmount start_;
};

template <BatchOutput output>
std::unique_ptr<Invocation> define(CommandOptions& options) {
  return std::make_unique<List<output>>(options);
}

}  // namespace

int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, int out, std::FILE* errors, const char* path,
                      std::size_t threads, const MonotonicClock& clock) {
  ProgressLine progress(files.calls(), out, errors, clock);
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    const offset::SearchCheck check = [&](std::size_t found) { progress.update(found); };
    try {
      write_listing(output, debtor, limit, files, work, path, threads, check);
    } catch (...) {
      progress.erase();
      throw;
    }
    progress.erase();
  });
}

constexpr Command kListCommand{
    "list", "[-f FILE] DEBTOR AMOUNT",
    "print every chain from DEBTOR, as the dialogue numbers them",
    "Loads the ledger, searches as the dialogue does and prints every chain in\n"
    "the dialogue's numbering, one per line in UTF-8: the number, a tab, the\n"
    "sum, then a tab before each name, from the firm that owes nothing to\n"
    "DEBTOR. Chains are printed as they are found. The ledger is never written.\n",
    define<BatchOutput::list>};

constexpr Command kCountCommand{
    "count", "[-f FILE] DEBTOR AMOUNT", "print the number of chains and of names in them",
    "The search of list; prints the number of chains and the total number of\n"
    "names over all chains, separated by a blank.\n",
    define<BatchOutput::count>};

}  // namespace zachet::cli
