/*
 * Prints one debtor's chains with the largest sums. Best declares the options, and its `check`
 * turns the typed text into `arguments_`; its `run` takes the memory bound from the limits and the
 * environment and passes both to run_best. There run_on_ledger supplies the LedgerWork that
 * carries the output, the error line and a failure between the two sides. write_best loads the
 * ledger, finds the debtor and prints each chain from the search's callback, as tab-separated text
 * or through a RecordWriter.
 */
#include "cli/best_command.h"

#include <cstdlib>
#include <memory>
#include <span>

#include "base/exit_status.h"
#include "cli/chain_line.h"
#include "cli/chain_why.h"
#include "cli/checked_output.h"
#include "cli/count_option.h"
#include "cli/debtor_and_amount.h"
#include "cli/ledger_run.h"
#include "cli/output_format.h"
#include "cli/progress_line.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "offset/best_chains.h"
#include "offset/first_debts.h"
#include "program/memory_bound.h"

namespace zachet::cli {

namespace {

// An unknown debtor is reported through `work` and not thrown; the return comes before the header,
// so nothing has been added to the output by then.
void write_best(const BestArguments& command, files::FileLayer& files, LedgerWork& work,
                std::size_t memory_bound, const offset::SearchCheck& check) {
  const char* path = command.ledger.c_str();
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::load_fact_file(files, names, ledger, path, &work.error_line, 1,
                         ledger::LoadDigest::skipped);
  const std::optional<ledger::FirmId> start = names.find(command.debtor);
  if (!start) {
    work.failure = unknown_firm_line(names, command.debtor, path);
    work.failure_status = exit_status::kNoSuchFirm;
    return;
  }
  // Built from the ledger only when --why asks for it; the callback later takes its presence as
  // the sign to add the extra lines.
  std::optional<offset::FirstDebts> limits;
  if (command.why) limits.emplace(ledger);
  offset::BestChainBounds bounds;
  bounds.wanted = command.wanted;
  // Without --max-firms the bounds keep their own default.
  if (command.most_firms) bounds.most_firms = *command.most_firms;
  bounds.memory_bound = memory_bound;
  bool drawn = false;  // the first chain's picture is offered
  std::unique_ptr<RecordWriter> records;
  if (command.format != OutputFormat::text) {
    records = RecordWriter::make(command.format, {"sum", "firms"}, names);
    // Called before the search, so it happens even when no chain is found; the summary then counts
    // 0.
    records->header(work.out.text());
  }
  std::size_t chains = 0;
  offset::for_each_best_chain(
      ledger, names, *start, command.amount, bounds,
      [&](std::span<const ledger::FirmId> chain, ledger::amount sum) {
        std::string& text = work.out.text();
        ++chains;
        // The early return keeps the why and graph lines out of records; `check` refuses --why
        // with any format but text for the same reason.
        if (records) {
          records->number(text, sum);
          records->chain(text, chain);
          records->end(text);
          return work.out.write_block({});
        }
        // A path A, B, C from debtor A with sum 50 becomes 50, C, B, A with tabs between, because
        // chain_names_text walks the path backwards.
        text += std::to_string(sum);
        text += '\t';
        text += chain_names_text(names, chain);
        text += '\n';
        if (limits) {
          // The amount is passed along because it can be the limit itself: 40 against debts of 50
          // and 60 gives "amount" and 40, not a ledger line.
          text += why_line(names, limits->limit_of(chain, command.amount));
          // Offered for the first chain only, which has the largest sum: ten chains give ten why
          // lines and one graph line.
          if (!drawn) text += graph_line(names, chain, sum, command.ledger);
          drawn = true;
        }
        // Each chain is final as it comes: a reader sees it at once.
        return work.out.write_block({});
      },
      check);
  if (records) records->summary(work.out.text(), {{"chains", chains}});
}

class Best final : public InvocationOf<BestArguments> {
 public:
  explicit Best(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    start_.define(options);
    wanted_ = app.add_option("-n", typed_wanted_)->type_name("K");
    most_firms_ = app.add_option("--max-firms", typed_most_firms_)->type_name("N");
    app.add_flag("--why", arguments_.why);
    format_.define(options);
  }

  // Returns what is wrong as text, or an empty string when the arguments are good. `run` reads
  // only `arguments_`, so every typed value has to be converted here.
  std::string check(std::string_view typed_name) override {
    if (!start_.given()) return std::string(typed_name) + " needs DEBTOR and AMOUNT";
    if (auto problem = start_.take(arguments_.debtor, arguments_.amount); !problem.empty())
      return problem;
    // Taken only when given, so that the default of 10 in BestArguments stands otherwise.
    if (wanted_->count() > 0)
      if (auto problem = take_count("-n", typed_wanted_, arguments_.wanted); !problem.empty())
        return problem;
    if (auto problem = format_.take(arguments_.format); !problem.empty()) return problem;
    if (arguments_.why && arguments_.format != OutputFormat::text)
      return "--why goes with --format text only";
    if (most_firms_->count() == 0) return {};
    std::size_t most = 0;
    auto problem = take_count("--max-firms", typed_most_firms_, most);
    // Stored before the problem is returned, so most_firms means something only when the returned
    // text is empty.
    arguments_.most_firms = most;
    return problem;
  }

  int run(BatchRun& where) const override {
    const std::optional<std::size_t> bound =
        program::chain_memory_bound(program::current_memory_limits(), std::getenv("ZACHET_MEMORY"));
    // Returning here comes before run_best, so a bad setting ends the command with the ledger
    // unread and no chain printed.
    if (!bound) {
      std::fputs("zachet: ZACHET_MEMORY must be a whole number of MiB from 1 up\n", where.errors);
      return exit_status::kUsage;
    }
    return run_best(arguments_, where.files, where.out, where.errors, *bound);
  }

 private:
  DebtorAndAmount start_;
  // Kept as typed, so that take_count and not the option parser judges the numbers.
  std::string typed_wanted_;
  std::string typed_most_firms_;
  // Owned by the CLI::App; kept to ask after parsing whether the option was given.
  CLI::Option* wanted_ = nullptr;
  CLI::Option* most_firms_ = nullptr;
  FormatOption format_;
};

}  // namespace

int run_best(const BestArguments& command, files::FileLayer& files, int out, std::FILE* errors,
             std::size_t memory_bound, const MonotonicClock& clock) {
  return run_on_ledger(files, out, errors, command.ledger, [&](LedgerWork& work) {
    // Erased as it goes out of scope, before an error line is written.
    ProgressLine progress(files.calls(), out, errors, clock, "paths taken so far");
    // Holds a reference to `progress`, so it must not be used after this lambda returns.
    const offset::SearchCheck check = [&](std::size_t taken) { progress.update(taken); };
    write_best(command, files, work, memory_bound, check);
  });
}

// The help states the default of 10 as plain text; it has to change together with
// BestArguments::wanted.
constexpr Command kBestCommand{
    "best", "[-f FILE] DEBTOR AMOUNT [-n K] [--max-firms N] [--why] [--format text|tsv|csv|json]",
    "print the K chains from DEBTOR that offset the most",
    "Loads the ledger and prints the K chains from DEBTOR (default 10) with\n"
    "the largest sums, largest first; among equal sums, those of fewer firms\n"
    "first, then by the names from the firm that owes nothing, as code page\n"
    "866 bytes. The chains are those of list, with the same sums. One line per\n"
    "chain in UTF-8: the sum, then a tab before each name, from the firm that\n"
    "owes nothing to DEBTOR; no number, as list's numbering may need the whole\n"
    "listing. Each line is printed as soon as it is certain. The search holds\n"
    "partial chains, never the whole listing, within ZACHET_MEMORY (error\n"
    "1007 past it). The ledger is never written. post --chain takes a line.\n"
    "\n"
    "  -n K            print K chains (default 10)\n"
    "  --max-firms N   only chains of at most N firms\n"
    "  --why           after each chain a line on what limits its sum: \"why\",\n"
    "                  a tab, \"amount\" and AMOUNT when it is below every debt\n"
    "                  of the chain, else the ledger line of the limiting debt\n"
    "                  nearest DEBTOR, its debtor, creditor and amount\n"
    "  --format tsv    a header row, sum and firms, over the lines above;\n"
    "                  \"firms\" stands over every name of the chain\n"
    "  --format csv    the same rows, quoted, as export writes a sheet\n"
    "  --format json   one JSON object a line, {\"sum\", \"firms\": [the names]},\n"
    "                  then {\"summary\":{\"chains\"}}; --why goes with text only\n",
    define_as<Best>};

}  // namespace zachet::cli
