#include "cli/firms_command.h"

#include <memory>

#include "cli/ledger_run.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

int run_firms(const char* path, sheets::FirmOrder order, files::FileLayer& files, int out,
              std::FILE* errors) {
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, names, ledger, path, &work.error_line);
    work.out.text() = sheets::firms_table(names, ledger, order);
  });
}

namespace {

class Firms final : public InvocationOf<FirmsArguments> {
 public:
  explicit Firms(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    sort_ = options.completes(options.app().add_option("--sort", typed_sort_),
                              {Completion::Kind::words, {"name", "net", "owes"}});
  }

  std::string check(std::string_view) override {
    if (sort_->count() == 0) return {};
    const auto order = sheets::firm_order_from_text(typed_sort_);
    if (!order) return "--sort must be name, net or owes";
    arguments_.firm_order = *order;
    return {};
  }

  int run(BatchRun& where) const override {
    return run_firms(arguments_.ledger.c_str(), arguments_.firm_order, where.files, where.out,
                     where.errors);
  }

 private:
  std::string typed_sort_;
  CLI::Option* sort_ = nullptr;
};

}  // namespace

constexpr Command kFirmsCommand{
    "firms", "[-f FILE] [--sort name|net|owes]", "print every firm with what it owes and is owed",
    "Prints a header line, then one line per firm of the ledger in UTF-8, its\n"
    "fields separated by tabs: the firm, what it owes, what it is owed, the net\n"
    "(owed less owes) and the number of its debts. Firms come in the order\n"
    "the ledger first names them. The ledger is never written.\n"
    "\n"
    "  --sort name   by the names' code page 866 bytes\n"
    "  --sort net    the largest net first\n"
    "  --sort owes   the largest debtor first\n",
    define_as<Firms>};

}  // namespace zachet::cli
