/*
 * Makes a ledger from a CSV sheet and saves it only when the sheet has no problems. The sheet is
 * read completely first, and its notes and problems go to the error stream. Only then is the old
 * ledger loaded, or its empty place located, so that the save can tell whether it changed and its
 * note can list what differs line by line. Each return before the save leaves the ledger as it
 * was. The progress line shares the error stream with the messages, so it is erased before they
 * are written.
 */
#include "cli/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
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
#include "cli/progress_line.h"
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
  // errno is looked at only when the call failed. A folder that may not be searched thus gives
  // true, and run_import refuses unless --replace was given.
  return calls.fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// What the save needs to replace the ledger only as it is now: a ledger
// that is there is loaded, as the dialogue loads it; for one that is not,
// its place alone, so that a file that appears meanwhile counts as a
// change.
files::LoadedFile ledger_as_it_is(files::FileLayer& files, const char* path, bool there,
                                  ledger::FirmNames& names, ledger::DebtLedger& ledger,
                                  std::size_t& error_line, std::size_t threads) {
  if (there) return ledger::load_fact_file(files, names, ledger, path, &error_line, threads);
  files::IoResult<files::FilePlace> place = files::locate_file(files, path);
  if (!place)
    zachet::throw_run_time_error(errors::kCannotOpen, call_sites::kSave,
                                 files::error_number(place));
  // The names and the ledger stay empty here, so line_changes later reports every debt of the
  // sheet as added.
  return files::LoadedFile{std::move(*place)};
}

// The debts whose line differs between the old ledger, as loaded, and the
// new, line by line: a debt on a line only one of them has is added or
// dropped.
std::vector<ledger::DebtChange> line_changes(const ledger::FirmNames& old_names,
                                             const ledger::DebtLedger& old_ledger,
                                             const ledger::FirmNames& new_names,
                                             const ledger::DebtLedger& new_ledger) {
  // Names are compared by number: each old one's in the new names, if there.
  static constexpr std::uint32_t kNowhere = UINT32_MAX;
  // Maps each old firm number to its new one. With old names A, B, C and new names A, C it becomes
  // 0, kNowhere, 1: A keeps its number, B is gone and C is found by lookup. kNowhere matches no
  // firm's number, so a debt of a vanished firm always counts as different.
  std::vector<std::uint32_t> new_id(old_names.size(), kNowhere);
  for (std::uint32_t id = 0; id < old_names.size(); ++id) {
    const std::string_view name = old_names.text(ledger::FirmId{id});
    // Firms met in the same order keep their numbers: no lookup for them.
    if (id < new_names.size() && new_names.text(ledger::FirmId{id}) == name)
      new_id[id] = id;
    else if (const auto found = new_names.find(name))
      new_id[id] = found->index;
  }
  // Just loaded, the old ledger is in arrival order: its debts are read in place.
  const std::span<const ledger::Debt> old_lines = old_ledger.debts_by_arrival();
  const auto text = [](const ledger::FirmNames& names, ledger::FirmId id) {
    return std::string(names.text(id));
  };
  std::vector<ledger::DebtChange> changes;
  std::size_t line = 0;
  new_ledger.list_debts([&](const ledger::Debt& now) {
    if (line < old_lines.size()) {
      const ledger::Debt& was = old_lines[line];
      ++line;
      const bool same_firms = new_id[was.debtor.index] == now.debtor.index &&
                              new_id[was.creditor.index] == now.creditor.index;
      if (same_firms && was.sum == now.sum) return true;
      if (same_firms) {
        changes.push_back({line, line, text(new_names, now.debtor), text(new_names, now.creditor),
                           was.sum, now.sum});
        return true;
      }
      // The dropped debt comes before the added one, and its firms are read from the old names,
      // since its numbers mean nothing in the new ones.
      changes.push_back(
          {line, 0, text(old_names, was.debtor), text(old_names, was.creditor), was.sum, {}});
    } else {
      ++line;
    }
    changes.push_back(
        {0, line, text(new_names, now.debtor), text(new_names, now.creditor), {}, now.sum});
    return true;
  });
  for (std::size_t k = line; k < old_lines.size(); ++k)
    changes.push_back({k + 1,
                       0,
                       text(old_names, old_lines[k].debtor),
                       text(old_names, old_lines[k].creditor),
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
  // The count can exceed the problems kept: 150 found with 100 kept gives "150 problems, the first
  // 100 named above".
  if (imported.problem_count > imported.problems.size())
    text += ", the first " + std::to_string(imported.problems.size()) + " named above";
  text += " (read as ";
  text += text::encoding_name(imported.encoding);
  if (imported.encoding_undecided)
    text += ", though it reads as KOI8-R alike";
  else if (imported.encoding_guessed)
    text += ", guessed";
  text += "; --encoding tells it)";
  text += "; " + text::shown_file_name(path) + " was not written\n";
  return text;
}

// What the sheet held that is no part of a debt, and what was written in
// its plain form: lines on standard error, said once.
std::string notes_text(const sheets::CsvImport& imported, const char* sheet) {
  const std::string start = "zachet: " + text::shown_file_name(sheet) + ": ";
  std::string text;
  for (const std::string& column : imported.ignored_columns)
    text += start +
            (column.empty() ? std::string("a column with no name")
                            : "the column \"" + text::shown_file_name(column) + '"') +
            " is ignored\n";
  for (const sheets::CsvProblem& replaced : imported.replacements)
    text += start + sheets::problem_text(replaced) + '\n';
  return text;
}

}  // namespace

int run_import(const char* path, const char* sheet, const sheets::SheetReading& reading,
               bool replace, files::FileLayer& files, int out, std::FILE* errors,
               MonotonicClock clock) {
  CheckedOutput text(files.calls(), out);
  text.finish();  // nothing to say on success
  // Asked once and passed on to ledger_as_it_is. If a file appears while the sheet is being read,
  // it is not loaded as the old ledger, but the save finds it and counts it as a change.
  const bool there = something_at(files.calls(), path);
  if (there && !replace) {
    std::fprintf(errors,
                 "zachet: %s exists; import replaces a ledger only with --replace; nothing was "
                 "written\n",
                 text::shown_file_name(path).c_str());
    return exit_status::kUsage;
  }
  // Taken off before every line on standard error.
  ProgressLine progress(files.calls(), errors, std::move(clock));
  // Lives outside the try block because the parsed sheet is needed until the save.
  std::optional<sheets::CsvImport> imported;
  try {
    progress.step("import: reading " + text::shown_file_name(sheet));
    // Its scope is the try block, so it is gone before progress.erase() runs, both on success and
    // when an exception unwinds.
    const ReadProgress reading_sheet(files, progress, file_size(files.calls(), sheet));
    imported = sheets::import_csv_file(files, sheet, reading);
  } catch (const RunTimeError& stop) {
    progress.erase();
    // The sheet's read is a load of its own, so its error names the sheet.
    return write_error_line(errors, files, {stop.number, call_sites::kLoad, stop.system_error},
                            sheet);
  } catch (const std::bad_alloc&) {
    progress.erase();
    return write_error_line(errors, files, {errors::kWorkingMemory, std::nullopt}, sheet);
  }
  progress.erase();
  // Written even when problems follow, so ignored columns and replaced characters are reported for
  // a rejected sheet too.
  const std::string notes = notes_text(*imported, sheet);
  std::fwrite(notes.data(), 1, notes.size(), errors);
  if (!imported->ok()) {
    const std::string problems = problems_text(*imported, sheet, path);
    std::fwrite(problems.data(), 1, problems.size(), errors);
    return exit_status::kSheetHasErrors;
  }
  // Filled in by the load or the save and read after error_of returns, so it has to outlive the
  // work below.
  std::size_t error_line = 0;
  LockWaitMessage waiting(errors, path);
  const Result<void> ran = error_of([&] {
    ledger::FirmNames old_names;
    ledger::DebtLedger old_ledger;
    progress.step("import: loading " + text::shown_file_name(path));
    // Optional so that it can be ended by hand before the progress line is erased, while `loaded`,
    // made under it, lives on for the save.
    std::optional<ReadProgress> reading_ledger(std::in_place, files, progress,
                                               file_size(files.calls(), path));
    const files::LoadedFile loaded =
        ledger_as_it_is(files, path, there, old_names, old_ledger, error_line, reading.threads);
    reading_ledger.reset();
    // Before the save, whose wait for another's has a line of its own.
    progress.erase();
    // Built before the save, while the old ledger is still at hand to compare with the sheet's.
    const ledger::SaveNote note{
        "import",
        {{"sheet", text::shown_file_name(sheet)},
         {"separator", std::string(1, static_cast<char>(reading.separator))},
         {"replace", replace}},
        line_changes(old_names, old_ledger, imported->names, imported->ledger)};
    // Taken only after the loading, so the hold covers the save and not the long reads before it.
    const program::TerminationHold hold;
    ledger::save_fact_file(files, imported->names, imported->ledger, loaded, note,
                           zachet::stop_if_requested, &waiting, &error_line, reading.threads);
  });
  // Needed a second time for a load that throws before it reaches the erase above; the error line
  // must not land on a leftover progress line.
  progress.erase();
  if (!ran)
    return write_error_line(errors, files, ran.error(), path, error_line,
                            std::string_view(path) == ledger::kFactFileName);
  return exit_status::kDone;
}

namespace {

// The sheet's settings gather in arguments_.reading: the constructor binds one flag there
// directly, check adds the encoding and the separator, and run the thread count.
class Import final : public InvocationOf<ImportArguments> {
 public:
  explicit Import(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    // A name without dashes makes this a positional argument. It is not marked as required, so
    // check tests its count.
    sheet_ = options.completes(app.add_option("FILE.csv", arguments_.sheet),
                               {Completion::Kind::files, {}});
    app.add_flag("--replace", arguments_.replace);
    separator_.define(options);
    // The four names appear here for completion, in check's message and in the help text; a new
    // encoding has to be added to all three as well as to the lookup.
    encoding_ =
        options.completes(app.add_option("--encoding", typed_encoding_)->type_name("NAME"),
                          {Completion::Kind::words, {"utf-8", "windows-1251", "koi8-r", "cp866"}});
    app.add_flag("--replace-characters", arguments_.reading.plain_forms);
  }

  // Returns the first problem's message, or an empty string when the arguments are good.
  std::string check(std::string_view) override {
    if (sheet_->count() == 0) return "import needs FILE.csv";
    // Without the option, reading.encoding keeps its initial value and the import guesses. An
    // unknown name leaves it empty, which is why it is tested straight after the lookup.
    if (encoding_->count() != 0) {
      arguments_.reading.encoding = text::encoding_from_name(typed_encoding_);
      if (!arguments_.reading.encoding)
        return "--encoding must be utf-8, windows-1251, koi8-r or cp866";
    }
    return separator_.take(arguments_.reading.separator);
  }

  // Works on a copy, because run is const and the thread count is known only from the batch run.
  int run(BatchRun& where) const override {
    sheets::SheetReading reading = arguments_.reading;
    reading.threads = where.threads;
    return run_import(arguments_.ledger.c_str(), arguments_.sheet.c_str(), reading,
                      arguments_.replace, where.files, where.out, where.errors);
  }

 private:
  CLI::Option* sheet_ = nullptr;
  SeparatorOption separator_;
  std::string typed_encoding_;
  CLI::Option* encoding_ = nullptr;
};

}  // namespace

// In the help text a hex escape takes in every hex digit that follows it, so a digit or a letter
// from a to f directly after one would change the character. Each is followed by a blank, a comma,
// a bracket or another escape; keep that when editing.
constexpr Command kImportCommand{
    "import",
    "[-f FILE] FILE.csv [--separator SEP] [--encoding NAME] [--replace-characters] [--replace]",
    "make the ledger from a CSV sheet",
    "Reads a sheet in the form export writes, or as a spreadsheet saves it.\n"
    "Its encoding is UTF-8 when a byte-order mark says so or its bytes decode\n"
    "as such, otherwise code page 866, Windows-1251 or KOI8-R, guessed as fix\n"
    "guesses. The header row names the columns debtor, amount and creditor\n"
    "(or \xD0\xB4\xD0\xBE\xD0\xBB\xD0\xB6\xD0\xBD\xD0\xB8\xD0\xBA, "
    "\xD1\x81\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0, "
    "\xD0\xBA\xD1\x80\xD0\xB5\xD0\xB4\xD0\xB8\xD1\x82\xD0\xBE\xD1\x80) in any order, letter case "
    "and blanks\n"
    "ignored; any other column (an id, notes) is named once on standard error\n"
    "and ignored. Every row is checked: a field for each column, names with a\n"
    "code page 866 byte for every character, an amount (its blanks trimmed) of\n"
    "an optional - and digits within -32768..32767. Rows of empty fields are\n"
    "skipped. A ' before a name that begins with =, +, - or @ (after any ') is\n"
    "taken away, as export puts it there. Each problem is one line on\n"
    "standard error,\n"
    "    zachet: FILE.csv: row 5: the amount is outside -32768..32767\n"
    "and exit status 7, nothing written; the last line names the encoding the\n"
    "sheet was read in. When every row is good the ledger is written whole by\n"
    "the dialogue's save. A sheet export wrote gives back the very same\n"
    "ledger, byte for byte.\n"
    "\n"
    "  --separator SEP       ',' (the default), ';' or tab\n"
    "  --encoding NAME       utf-8, windows-1251, koi8-r or cp866: not guessed\n"
    "  --replace-characters  \xC2\xAB \xC2\xBB \xE2\x80\x9C \xE2\x80\x9D \xE2\x80\x9E as \", "
    "\xE2\x80\x98 \xE2\x80\x99 as ', \xE2\x80\x93 \xE2\x80\x94 as -, \xE2\x80\xA6 as ...,\n"
    "                        each replacement named on standard error\n"
    "  --replace             replace a ledger that is there (otherwise refused,\n"
    "                        exit status 2); only while it is as this command\n"
    "                        read it (error 2003 otherwise)\n",
    define_as<Import>};

}  // namespace zachet::cli
