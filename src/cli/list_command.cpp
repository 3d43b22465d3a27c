/*
 * Prints or counts the chains that start from one debtor for a given amount. A List object binds
 * the command line to its arguments, check() turns the typed text into values, and run() hands
 * them to run_batch_listing, which sets up a progress line and calls write_listing inside
 * run_on_ledger. The load fills the firm names and the ledger first; then write_bounded serves a
 * bound or a record writer on one thread, count_chains a plain count and write_chain_listing a
 * plain listing. These routes put their text into the output of one LedgerWork, which also takes
 * the note and the failure.
 */
#include "cli/list_command.h"

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "cli/chain_listing.h"
#include "cli/chain_why.h"
#include "cli/checked_output.h"
#include "cli/count_option.h"
#include "cli/debtor_and_amount.h"
#include "cli/ledger_run.h"
#include "cli/listing_lines.h"
#include "cli/output_format.h"
#include "cli/progress_line.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"
#include "offset/first_debts.h"

namespace zachet::cli {

namespace {

// `limit` here and in the functions below is the AMOUNT typed, not the N of --limit, which travels
// in ListingBounds. Without a start no search is made, yet the line is still written.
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

// The fields of a chain's record; no number where the lines have none.
std::vector<std::string_view> chain_fields(const ListingBounds& bounds) {
  // These names must stand in the order in which write_chain_record writes its fields, and the
  // number must be missing under the same condition under which write_bounded passes 0.
  if (bounds.most_firms) return {"sum", "firms"};
  return {"number", "sum", "firms"};
}

// A chain's record; `number` 0 when the chain has none.
void write_chain_record(RecordWriter& records, std::string& text, std::size_t number,
                        ledger::amount sum, std::span<const ledger::FirmId> path) {
  // Zero is free to mean "none": write_bounded counts a chain before it writes it, so the first
  // one already has number 1.
  if (number != 0) records.number(text, static_cast<std::int64_t>(number));
  records.number(text, sum);
  records.chain(text, path);
  records.end(text);
}

// The listing or the count within `bounds`, on one thread, in the
// listing's order; the chains as `records` when given.
void write_bounded(BatchOutput output, const ledger::FirmNames& names,
                   const ledger::DebtLedger& ledger, ledger::FirmId start, std::int16_t limit,
                   const ListingBounds& bounds, LedgerWork& work, const char* ledger_path,
                   const offset::SearchCheck& check, RecordWriter* records) {
  // Built from the ledger for --why alone; whether it holds a value then tells write_line if a
  // reason line is wanted.
  std::optional<offset::FirstDebts> limits;
  if (bounds.why) limits.emplace(ledger);
  ListingLines lines(names);
  lines.number_from(1);
  offset::SearchTotals totals;
  bool cut = false;
  CheckedOutput& out = work.out;
  const auto write_line = [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
    // The view points into the buffer of `lines` and is valid until the next call, so it is
    // appended at once. Dropping the number only moves the view's start: "7\t300\tA" becomes
    // "300\tA".
    std::string_view line = lines.next(path, sum);
    // Numbers of a listing cut short by length would not be the dialogue's.
    if (bounds.most_firms) line.remove_prefix(line.find('\t') + 1);
    out.text() += line;
    if (!limits) return;
    out.text() += why_line(names, limits->limit_of(path, limit));
    // The chain was counted before this call, so 1 means the first chain: the graph line is
    // written once, after that chain's reason line.
    if (totals.chains == 1) out.text() += graph_line(names, path, sum, ledger_path);
  };
  try {
    // The chain callback returns false to stop at the limit; a failed write leaves by an exception
    // instead, so it is not taken for a cut listing. Without --max-firms the largest std::size_t
    // stands for no bound on length.
    offset::for_each_chain_in_listing_order(
        ledger, names.size(), start, limit,
        [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
          // Tested before counting, so a cut is noted only when a further chain exists. With
          // --limit 2 and three chains, the third call finds two counted, sets `cut` and stops;
          // with just two chains there is no third call and `cut` stays false.
          if (bounds.limit && totals.chains == *bounds.limit) {
            cut = true;
            return false;
          }
          ++totals.chains;
          totals.names += path.size();
          // A count needs the totals alone, so no text is made and nothing is flushed per chain.
          if (output == BatchOutput::count) return true;
          if (records)
            write_chain_record(*records, out.text(), bounds.most_firms ? 0 : totals.chains, sum,
                               path);
          else
            write_line(path, sum);
          if (!out.maybe_flush()) throw OutputFailed{};
          return true;
        },
        [&](std::size_t found) {
          // Besides passing the count to the progress line, this gives gathered text a chance to
          // go out, so lines already made need not wait for the next chain.
          if (check) check(found);
          if (!out.write_if_waiting(std::chrono::steady_clock::now())) throw OutputFailed{};
        },
        bounds.most_firms.value_or(std::numeric_limits<std::size_t>::max()));
  } catch (const OutputFailed&) {
    // Leaves out the totals, the summary and the note, which would describe output that did not
    // arrive.
    return;  // the output keeps the write's error
  }
  // Chains of 2 and 3 firms give "2 5": the second figure adds up the path lengths, so a firm that
  // stands in both chains counts twice.
  if (output == BatchOutput::count)
    out.text() += std::to_string(totals.chains) + ' ' + std::to_string(totals.names) + '\n';
  // A writer is present for csv and json only, since write_listing makes none for a count and
  // drops the one for tsv.
  if (records)
    records->summary(out.text(),
                     {{"chains", totals.chains}, {"names", totals.names}, {"more", cut}});
  // Kept apart from out.text(), so the note does not mix with the lines a script reads. It is set
  // for a cut count as well.
  if (cut)
    work.notes = "zachet: stopped after " + std::to_string(totals.chains) +
                 (totals.chains == 1 ? " chain" : " chains") + " (--limit): there are more\n";
}

// Loads the ledger and writes the listing or the count.
void write_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                   files::FileLayer& files, LedgerWork& work, const char* path, std::size_t threads,
                   const offset::SearchCheck& check, const ListingBounds& bounds,
                   OutputFormat format) {
  // Declared before `records`, which is made from them, so that the names outlive the writer.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::load_fact_file(files, names, ledger, path, &work.error_line, threads,
                         ledger::LoadDigest::skipped);
  // The lookup must follow the load that fills `names`. No value means the ledger does not name
  // the debtor, and the steps below test for that.
  const std::optional<ledger::FirmId> start = names.find(debtor);
  std::unique_ptr<RecordWriter> records;
  // Asking for `start` keeps a header from standing alone in the output when the debtor is
  // unknown. For text and for a count `records` stays null.
  if (start && output == BatchOutput::list && format != OutputFormat::text) {
    records = RecordWriter::make(format, chain_fields(bounds), names);
    records->header(work.out.text());
    // tsv's rows are the lines themselves, made as fast on every thread.
    if (format == OutputFormat::tsv) records.reset();
  }
  // This route needs a firm to start from. An unknown debtor given with --limit therefore falls
  // through to count_chains for a count, and to no output for a listing.
  if (start && (bounds.any() || records)) {
    write_bounded(output, names, ledger, *start, limit, bounds, work, path, check, records.get());
  } else if (output == BatchOutput::count) {
    count_chains(names, ledger, start, limit, threads, work.out, check);
  } else if (start) {
    write_chain_listing(names, ledger, *start, limit, threads, work.out, check);
  }
  if (start) return;
  // Reached after the output is made, so a count for an unknown debtor yields both its line and
  // this failure.
  work.failure = unknown_firm_line(names, debtor, path);
  work.failure_status = exit_status::kNoSuchFirm;
}

// One class serves both commands, and `output` decides at compile time which options exist. The
// CLI options refer to members of this object, so it must not move between its making and the
// parsing; define() puts it on the heap.
template <BatchOutput output>
class List final : public InvocationOf<ListArguments> {
 public:
  explicit List(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    start_.define(options);
    limit_ = app.add_option("--limit", typed_limit_)->type_name("N");
    most_firms_ = app.add_option("--max-firms", typed_most_firms_)->type_name("N");
    // For count these options are not defined, so `why` stays false and the format stays text.
    if constexpr (output == BatchOutput::list) {
      app.add_flag("--why", arguments_.bounds.why);
      format_.define(options);
    }
  }

  // Returns the first problem found, or an empty string. The typed texts become values here, so
  // run() has its arguments only after a check that returned empty.
  std::string check(std::string_view typed_name) override {
    if (!start_.given()) return std::string(typed_name) + " needs DEBTOR and AMOUNT";
    if (auto problem = start_.take(arguments_.debtor, arguments_.amount); !problem.empty())
      return problem;
    if (auto problem = take(limit_, "--limit", typed_limit_, arguments_.bounds.limit);
        !problem.empty())
      return problem;
    if (auto problem =
            take(most_firms_, "--max-firms", typed_most_firms_, arguments_.bounds.most_firms);
        !problem.empty())
      return problem;
    if constexpr (output == BatchOutput::list) {
      if (auto problem = format_.take(arguments_.format); !problem.empty()) return problem;
      // Reason lines have no place in records: write_bounded would leave them out for csv and
      // json, and for tsv they would stand among the rows under the header.
      if (arguments_.bounds.why && arguments_.format != OutputFormat::text)
        return "--why goes with --format text only";
    }
    return {};
  }

  int run(BatchRun& where) const override {
    return run_batch_listing(output, arguments_.debtor, arguments_.amount, where.files, where.out,
                             where.errors, arguments_.ledger.c_str(), where.threads, steady_now,
                             arguments_.bounds, arguments_.format);
  }

 private:
  // An option not typed leaves `into` empty, which ListingBounds::any() reads as no bound. A typed
  // one sets it even when take_count reports a problem, so the value counts only if the returned
  // text is empty.
  static std::string take(const CLI::Option* option, std::string_view name,
                          const std::string& typed, std::optional<std::size_t>& into) {
    if (option->count() == 0) return {};
    std::size_t count = 0;
    auto problem = take_count(name, typed, count);
    into = count;
    return problem;
  }

  DebtorAndAmount start_;
  std::string typed_limit_;
  std::string typed_most_firms_;
  CLI::Option* limit_ = nullptr;
  CLI::Option* most_firms_ = nullptr;
  FormatOption format_;  // of list only
};

template <BatchOutput output>
std::unique_ptr<Invocation> define(CommandOptions& options) {
  return std::make_unique<List<output>>(options);
}

}  // namespace

int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, int out, std::FILE* errors, const char* path,
                      std::size_t threads, const MonotonicClock& clock, const ListingBounds& bounds,
                      OutputFormat format) {
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    // Erased as it goes out of scope, before an error line is written.
    ProgressLine progress(files.calls(), out, errors, clock);
    // Holds a reference to `progress`, so it must not be used beyond this block. Each route in
    // write_listing hands it to its search.
    const offset::SearchCheck check = [&](std::size_t found) { progress.update(found); };
    write_listing(output, debtor, limit, files, work, path, threads, check, bounds, format);
  });
}

// A constexpr object is local to its file by default; the extern declaration in the header is what
// lets other files link to it. The synopsis and help are plain text, so a change to the options in
// List must be repeated here.
constexpr Command kListCommand{
    "list",
    "[-f FILE] DEBTOR AMOUNT [--limit N] [--max-firms N] [--why] [--format text|tsv|csv|json]",
    "print every chain from DEBTOR, as the dialogue numbers them",
    "Loads the ledger, searches as the dialogue does and prints every chain in\n"
    "the dialogue's numbering, one per line in UTF-8: the number, a tab, the\n"
    "sum, then a tab before each name, from the firm that owes nothing to\n"
    "DEBTOR. Chains are printed as they are found. The ledger is never written.\n"
    "\n"
    "  --limit N       stop after chain N, saying so on standard error when\n"
    "                  there are more; the numbers are the dialogue's\n"
    "  --max-firms N   only chains of at most N firms, in the same order but\n"
    "                  without numbers (they would not be the dialogue's)\n"
    "  --why           after each chain a line on what limits its sum: \"why\",\n"
    "                  a tab, \"amount\" and AMOUNT when it is below every debt\n"
    "                  of the chain, else the ledger line of the limiting debt\n"
    "                  nearest DEBTOR, its debtor, creditor and amount\n"
    "With any of them the search runs on one thread.\n"
    "  --format tsv    a header row, number, sum and firms (sum and firms with\n"
    "                  --max-firms), over the lines above; \"firms\" stands over\n"
    "                  every name of the chain\n"
    "  --format csv    the same rows, quoted, as export writes a sheet\n"
    "  --format json   one JSON object a line, {\"number\", \"sum\", \"firms\": [the\n"
    "                  names]}, then {\"summary\":{\"chains\", \"names\", \"more\"}},\n"
    "                  \"more\" true when --limit cut the listing short; csv and\n"
    "                  json search on one thread; --why goes with text only\n",
    define<BatchOutput::list>};

// Shares List with the command above through the other template argument, which is why --why and
// --format are missing from this synopsis.
constexpr Command kCountCommand{
    "count", "[-f FILE] DEBTOR AMOUNT [--limit N] [--max-firms N]",
    "print the number of chains and of names in them",
    "The search of list; prints the number of chains and the total number of\n"
    "names over all chains, separated by a blank.\n"
    "\n"
    "  --limit N       count the first N chains only, saying so on standard\n"
    "                  error when there are more\n"
    "  --max-firms N   count only chains of at most N firms\n"
    "With either the search runs on one thread.\n",
    define<BatchOutput::count>};

}  // namespace zachet::cli
