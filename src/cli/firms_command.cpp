#include "cli/firms_command.h"

#include <memory>

#include "cli/ledger_run.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

int run_firms(const FirmsArguments& arguments, files::FileLayer& files, int out,
              std::FILE* errors) {
  const char* path = arguments.ledger.c_str();
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, names, ledger, path, &work.error_line);
    work.out.text() = sheets::firms_table(names, ledger, arguments.firm_order, arguments.reverse,
                                          arguments.format);
  });
}

namespace {

class Firms final : public InvocationOf<FirmsArguments> {
 public:
  explicit Firms(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    sort_ = options.completes(options.app().add_option("--sort", typed_sort_),
                              {Completion::Kind::words, {"name", "net", "owes"}});
    options.app().add_flag("--reverse", arguments_.reverse);
    format_ = options.completes(options.app().add_option("--format", typed_format_),
                                {Completion::Kind::words, {"tsv", "text"}});
  }

  std::string check(std::string_view) override {
    if (format_->count() != 0) {
      if (typed_format_ == "text")
        arguments_.format = sheets::FirmsFormat::text;
      else if (typed_format_ != "tsv")
        return "--format must be tsv or text";
    }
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
  CLI::Option* sort_ = nullptr;
  std::string typed_format_;
  CLI::Option* format_ = nullptr;
};

}  // namespace

constexpr Command kFirmsCommand{
    "firms", "[-f FILE] [--sort name|net|owes] [--reverse] [--format tsv|text]",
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
    "                 owes and owed (tsv, the default, has no such line)\n",
    define_as<Firms>};

}  // namespace zachet::cli
