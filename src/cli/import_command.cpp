#include "cli/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_numbers.h"
#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "cli/lock_wait_message.h"
#include "cli/separator_option.h"
#include "files/file_place.h"
#include "files/loaded_file.h"
#include "ledger/fact_file.h"
#include "program/signal_handlers.h"
#include "sheets/csv_import.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// Whether anything is at `path`, a link that leads nowhere included. What
// cannot be told counts as there: the load then says why it is no ledger.
bool something_at(files::SystemCalls& calls, const char* path) {
  struct stat info {};
  return calls.fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// What the save needs to replace the ledger only as it is now: a ledger
// that is there is loaded, as the dialogue loads it; for one that is not,
// its place alone, so that a file that appears meanwhile counts as a
// change.
files::LoadedFile ledger_as_it_is(files::FileLayer& files, const char* path, bool there,
                                  ledger::FirmNames& names, ledger::DebtLedger& ledger,
                                  std::size_t& error_line) {
  if (there) return ledger::load_fact_file(files, names, ledger, path, &error_line);
  files::IoResult<files::FilePlace> place = files::locate_file(files, path);
  if (!place) zachet::throw_run_time_error(errors::kCannotOpen, call_sites::kSave);
  return files::LoadedFile{std::move(*place)};
}

// The debts whose line differs between the old ledger and the new, line
// by line: a debt on a line only one of them has is added or dropped.
std::vector<ledger::DebtChange> line_changes(const ledger::FirmNames& old_names,
                                             const ledger::DebtLedger& old_ledger,
                                             const ledger::FirmNames& new_names,
                                             const ledger::DebtLedger& new_ledger) {
  struct Line {
    std::string_view debtor, creditor;
    ledger::amount sum;
  };
  std::vector<Line> old_lines;
  old_lines.reserve(old_ledger.size());
  old_ledger.list_debts([&](const ledger::Debt& debt) {
    old_lines.push_back({old_names.text(debt.debtor), old_names.text(debt.creditor), debt.sum});
    return true;
  });
  std::vector<ledger::DebtChange> changes;
  std::size_t line = 0;
  new_ledger.list_debts([&](const ledger::Debt& debt) {
    const Line now{new_names.text(debt.debtor), new_names.text(debt.creditor), debt.sum};
    if (line < old_lines.size()) {
      const Line& was = old_lines[line];
      ++line;
      if (was.debtor == now.debtor && was.creditor == now.creditor && was.sum == now.sum)
        return true;
      if (was.debtor == now.debtor && was.creditor == now.creditor) {
        changes.push_back(
            {line, line, std::string(now.debtor), std::string(now.creditor), was.sum, now.sum});
        return true;
      }
      changes.push_back({line, 0, std::string(was.debtor), std::string(was.creditor), was.sum, {}});
    } else {
      ++line;
    }
    changes.push_back({0, line, std::string(now.debtor), std::string(now.creditor), {}, now.sum});
    return true;
  });
  for (std::size_t k = line; k < old_lines.size(); ++k)
    changes.push_back({k + 1,
                       0,
                       std::string(old_lines[k].debtor),
                       std::string(old_lines[k].creditor),
                       old_lines[k].sum,
                       {}});
  return changes;
}

std::string problems_text(const sheets::CsvImport& imported, const char* sheet, const char* path) {
  const std::string start = "zachet: " + text::shown_file_name(sheet) + ": ";
  std::string text;
  for (const sheets::CsvProblem& problem : imported.problems)
    text += start + sheets::problem_text(problem) + '\n';
  text += start + std::to_string(imported.problem_count) +
          (imported.problem_count == 1 ? " problem" : " problems");
  if (imported.problem_count > imported.problems.size())
    text += ", the first " + std::to_string(imported.problems.size()) + " named above";
  text += "; " + text::shown_file_name(path) + " was not written\n";
  return text;
}

}  // namespace

int run_import(const char* path, const char* sheet, sheets::Separator separator, bool replace,
               files::FileLayer& files, int out, std::FILE* errors) {
  CheckedOutput text(files.calls(), out);
  text.finish();  // nothing to say on success
  const bool there = something_at(files.calls(), path);
  if (there && !replace) {
    std::fprintf(errors,
                 "zachet: %s exists; import replaces a ledger only with --replace; nothing was "
                 "written\n",
                 text::shown_file_name(path).c_str());
    return exit_status::kUsage;
  }
  std::optional<sheets::CsvImport> imported;
  try {
    imported = sheets::import_csv_file(files, sheet, separator);
  } catch (const RunTimeError& stop) {
    // The sheet's read is a load of its own, so its error names the sheet.
    return write_error_line(errors, files, {stop.number, call_sites::kLoad}, sheet);
  } catch (const std::bad_alloc&) {
    return write_error_line(errors, files, {errors::kWorkingMemory, std::nullopt}, sheet);
  }
  if (!imported->ok()) {
    const std::string problems = problems_text(*imported, sheet, path);
    std::fwrite(problems.data(), 1, problems.size(), errors);
    return exit_status::kSheetHasErrors;
  }
  std::size_t error_line = 0;
  LockWaitMessage waiting(errors, path);
  const Result<void> ran = error_of([&] {
    ledger::FirmNames old_names;
    ledger::DebtLedger old_ledger;
    const files::LoadedFile loaded =
        ledger_as_it_is(files, path, there, old_names, old_ledger, error_line);
    const ledger::SaveNote note{
        "import",
        {{"sheet", text::shown_file_name(sheet)},
         {"separator", std::string(1, static_cast<char>(separator))},
         {"replace", replace}},
        line_changes(old_names, old_ledger, imported->names, imported->ledger)};
    const program::TerminationHold hold;
    ledger::save_fact_file(files, imported->names, imported->ledger, loaded, note,
                           zachet::stop_if_requested, &waiting, &error_line);
  });
  if (!ran) return write_error_line(errors, files, ran.error(), path, error_line);
  return exit_status::kDone;
}

namespace {

class Import final : public InvocationOf<ImportArguments> {
 public:
  explicit Import(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    sheet_ = options.completes(app.add_option("FILE.csv", arguments_.sheet),
                               {Completion::Kind::files, {}});
    app.add_flag("--replace", arguments_.replace);
    separator_.define(options);
  }

  std::string check(std::string_view) override {
    if (sheet_->count() == 0) return "import needs FILE.csv";
    return separator_.take(arguments_.separator);
  }

  int run(BatchRun& where) const override {
    return run_import(arguments_.ledger.c_str(), arguments_.sheet.c_str(), arguments_.separator,
                      arguments_.replace, where.files, where.out, where.errors);
  }

 private:
  CLI::Option* sheet_ = nullptr;
  SeparatorOption separator_;
};

}  // namespace

constexpr Command kImportCommand{
    "import", "[-f FILE] FILE.csv [--separator SEP] [--replace]",
    "make the ledger from a CSV sheet",
    "Reads a sheet in the form export writes (a byte-order mark is skipped,\n"
    "the header row is needed) and checks every row: three fields, names with\n"
    "a code page 866 byte for every character, an amount of an optional - and\n"
    "digits within -32768..32767. A ' before a name that begins with =, +, -\n"
    "or @ (after any ') is taken away, as export puts it there. Each problem\n"
    "is one line on standard error,\n"
    "    zachet: FILE.csv: row 5: the amount is outside -32768..32767\n"
    "and exit status 7, nothing written. When every row is good the ledger is\n"
    "written whole by the dialogue's save. A sheet export wrote gives back the\n"
    "very same ledger, byte for byte.\n"
    "\n"
    "  --separator SEP  ',' (the default) or ';'\n"
    "  --replace        replace a ledger that is there (otherwise refused,\n"
    "                   exit status 2); only while it is as this command read\n"
    "                   it (error 2003 otherwise)\n",
    define_as<Import>};

}  // namespace zachet::cli
