/*
 * Adds up what each firm owes and is owed and prints the result, either as one finished table or
 * as a series of records. Firms checks the typed words in check, and run passes the arguments to
 * run_firms, which loads the ledger inside run_on_ledger and chooses the writer by format. Text
 * and tsv come from sheets::firms_table, csv and json from write_firm_records; both fill the text
 * buffer of the same CheckedOutput, and both honour the order and --reverse.
 */
#include "cli/firms_command.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/ledger_run.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

namespace {

// The table as csv or json records, and the totals in json's summary.
void write_firm_records(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                        const FirmsArguments& arguments, CheckedOutput& out) {
  std::vector<sheets::FirmTotals> firms = sheets::firm_totals(names, ledger);
  sheets::sort_firms(firms, names, arguments.firm_order, arguments.reverse);
  // These column names must match, in number and order, the five values the loop below writes for
  // each firm.
  const auto records =
      RecordWriter::make(arguments.format, {"firm", "owes", "owed", "net", "debts"}, names);
  std::string& text = out.text();
  records->header(text);
  std::int64_t owes = 0;
  std::int64_t owed = 0;
  // Net is owed less owes: a firm that owes 300 and is owed 500 gets the fields 300, 500 and 200,
  // and its 300 and 500 then go into the two totals.
  for (const sheets::FirmTotals& firm : firms) {
    records->firm(text, firm.firm);
    records->number(text, firm.owes);
    records->number(text, firm.owed);
    records->number(text, firm.net());
    records->number(text, static_cast<std::int64_t>(firm.debts));
    records->end(text);
    owes += firm.owes;
    owed += firm.owed;
    out.maybe_flush();  // a reader gone: the rest is dropped
  }
  // An empty ledger skips the loop, so the summary then carries three zeros.
  records->summary(text, {{"firms", firms.size()}, {"owes", owes}, {"owed", owed}});
}

}  // namespace

int run_firms(const FirmsArguments& arguments, files::FileLayer& files, int out,
              std::FILE* errors) {
  const char* path = arguments.ledger.c_str();
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, names, ledger, path, &work.error_line, 1,
                           ledger::LoadDigest::skipped);
    // There is no default case: a format added to OutputFormat needs a case here, or the command
    // would load the ledger and print nothing.
    switch (arguments.format) {
      case OutputFormat::text:
      case OutputFormat::tsv:
        // The table is assigned over the buffer, while the record writer appends to it and lets it
        // be flushed between firms.
        work.out.text() =
            sheets::firms_table(names, ledger, arguments.firm_order, arguments.reverse,
                                arguments.format == OutputFormat::text ? sheets::FirmsFormat::text
                                                                       : sheets::FirmsFormat::tsv);
        return;
      case OutputFormat::csv:
      case OutputFormat::json:
        write_firm_records(names, ledger, arguments, work.out);
        return;
    }
  });
}

namespace {

class Firms final : public InvocationOf<FirmsArguments> {
 public:
  // Only --reverse goes straight into the arguments; the sort word and the format are kept as
  // typed and resolved in check.
  explicit Firms(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    sort_ = options.completes(options.app().add_option("--sort", typed_sort_),
                              {Completion::Kind::words, {"name", "net", "owes"}});
    options.app().add_flag("--reverse", arguments_.reverse);
    format_.define(options, {"tsv", "text", "csv", "json"});
  }

  // The format is looked at first, so when both options are wrong only the format's message is
  // returned.
  std::string check(std::string_view) override {
    if (auto problem = format_.take(arguments_.format); !problem.empty()) return problem;
    // Without --sort the default, order of appearance, stays; the count tells an option not given
    // from one given an empty word, which is refused below.
    if (sort_->count() == 0) return {};
    const auto order = sheets::firm_order_from_text(typed_sort_);
    if (!order) return "--sort must be name, net or owes";
    arguments_.firm_order = *order;
    return {};
  }

  int run(BatchRun& where) const override {
    return run_firms(arguments_, where.files, where.out, where.errors);
  }

 private:
  std::string typed_sort_;
  // Owned by the parser's app, not by this object.
  CLI::Option* sort_ = nullptr;
  FormatOption format_;
};

}  // namespace

constexpr Command kFirmsCommand{
    "firms", "[-f FILE] [--sort name|net|owes] [--reverse] [--format tsv|text|csv|json]",
    "print every firm with what it owes and is owed",
    "Prints a header line, then one line per firm of the ledger in UTF-8, its\n"
    "fields separated by tabs: the firm, what it owes, what it is owed, the net\n"
    "(owed less owes) and the number of its debts. Firms come in the order\n"
    "the ledger first names them. The ledger is never written.\n"
    "\n"
    "  --sort name    in Russian order: \xD0\x81 with \xD0\x95, capitals with small letters,\n"
    "                 numbers by their value "
    "(\xD0\xA0\xD0\xBE\xD0\xBC\xD0\xB0\xD1\x88\xD0\xBA\xD0\xB0-9 before -10); ties by the bytes\n"
    "  --sort net     the largest net first\n"
    "  --sort owes    the largest debtor first\n"
    "  --reverse      the order turned around (ties keep theirs)\n"
    "  --format text  columns for reading, and a last line with the totals of\n"
    "                 owes and owed (tsv, the default, has no such line)\n"
    "  --format csv   the same fields, quoted, as export writes a sheet\n"
    "  --format json  one JSON object a line, {\"firm\", \"owes\", \"owed\", \"net\",\n"
    "                 \"debts\"}, then {\"summary\":{\"firms\", \"owes\", \"owed\"}}\n",
    define_as<Firms>};

}  // namespace zachet::cli
