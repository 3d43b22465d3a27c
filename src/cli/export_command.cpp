/*
 * Loads a ledger and writes it as a CSV sheet, either block by block to the output descriptor or
 * into a file that appears under its name at commit. Export turns the typed options into
 * arguments, with the separator settled in check, and run hands them to run_export. That runs
 * export_ledger inside run_on_ledger, and the outcome travels back through the fields of
 * LedgerWork: a refusal, the file and line an error belongs to, and the notes on text left out.
 */
#include "cli/export_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/checked_output.h"
#include "cli/ledger_run.h"
#include "cli/separator_option.h"
#include "files/atomic_file.h"
#include "ledger/fact_file.h"
#include "program/signal_handlers.h"
#include "sheets/csv_export.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// At most this many lines with text behind ")" are named; all are counted.
constexpr std::size_t kTailLinesNamed = 100;

// One line for each line of the ledger whose text behind ")" the sheet
// does not carry. The ledger is freshly loaded, so debt k is line k + 1: a
// file that loads holds nothing but facts, one per line.
std::string lost_tails_text(const ledger::DebtLedger& ledger, const char* ledger_path) {
  const std::string path = text::shown_file_name(ledger_path);
  std::string text;
  std::size_t line = 0;
  std::size_t count = 0;
  ledger.list_debts_with_tails([&](const ledger::Debt&, std::string_view tail) {
    ++line;
    // The count rises only for a line with a tail and goes on past the limit: with 150 such lines,
    // 100 are named and the closing line reports 150.
    if (!tail.empty() && ++count <= kTailLinesNamed)
      text += "zachet: " + path + ':' + std::to_string(line) +
              ": the text behind \")\" is not in the sheet\n";
    return true;
  });
  if (count > kTailLinesNamed)
    text += "zachet: " + path + ": " + std::to_string(count) +
            " lines have text behind \")\", the first " + std::to_string(kTailLinesNamed) +
            " named above; the sheet carries none of it\n";
  return text;
}

// Compares device and inode, not the spelling of the path, so a link to the ledger is recognised
// too. A path that cannot be examined, such as a sheet not made yet, counts as another file.
bool same_file(files::SystemCalls& calls, const char* path, const struct stat& other) {
  struct stat info {};
  return calls.fstatat(AT_FDCWD, path, info, 0) == 0 && info.st_dev == other.st_dev &&
         info.st_ino == other.st_ino;
}

// Loads the ledger and writes the sheet.
void export_ledger(const char* path, const std::string& sheet, sheets::CsvFormat format,
                   files::FileLayer& files, LedgerWork& work) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  const files::LoadedFile loaded = ledger::load_fact_file(
      files, names, ledger, path, &work.error_line, 1, ledger::LoadDigest::skipped);
  if (sheet.empty()) {
    // The callback cannot stop export_csv, so after maybe_flush returns false the remaining blocks
    // are dropped here while the export runs to its end.
    bool writing = true;  // until the reader has gone
    CheckedOutput& out = work.out;
    sheets::export_csv(names, ledger, format, [&](std::string_view block) {
      if (!writing) return;
      out.text() += block;
      writing = out.maybe_flush();
    });
  } else {
    // Compared with the status taken at the load, and before the AtomicFile exists, so a refusal
    // comes before any of the sheet is written.
    if (same_file(files.calls(), sheet.c_str(), loaded.as_read)) {
      work.refusal = "zachet: -o " + text::shown_file_name(sheet) +
                     " is the ledger itself; nothing was written\n";
      work.refusal_status = exit_status::kUsage;
      return;
    }
    // From here on a failure concerns the sheet, so the error line has to name that file and not
    // the ledger.
    work.error_file = sheet;
    // Declared before the file and so destroyed after it: the hold covers the writing, the commit
    // and the file's own destruction, also when an exception leaves the block.
    const program::TerminationHold hold;
    files::AtomicFile file(files, sheet.c_str(), call_sites::kSave, zachet::stop_if_requested);
    sheets::export_csv(names, ledger, format, [&](std::string_view block) { file.write(block); });
    file.commit();
  }
  // Not reached after a refusal or an exception, so the notes accompany only an export that ran
  // through.
  work.notes = lost_tails_text(ledger, path);
}

class Export final : public InvocationOf<ExportArguments> {
 public:
  // The parser stores references to the fields of arguments_, so this object must stay at its
  // address until the command line has been parsed.
  explicit Export(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    options.completes(app.add_option("-o", arguments_.sheet)->type_name("FILE.csv"),
                      {Completion::Kind::files, {}});
    app.add_flag("--bom", arguments_.sheet_format.byte_order_mark);
    app.add_flag("--raw", arguments_.sheet_format.raw_names);
    separator_.define(options);
  }

  // Only the separator needs a second step; the parser has already put the other options straight
  // into their fields.
  std::string check(std::string_view) override {
    return separator_.take(arguments_.sheet_format.separator);
  }

  int run(BatchRun& where) const override {
    return run_export(arguments_.ledger.c_str(), arguments_.sheet, arguments_.sheet_format,
                      where.files, where.out, where.errors);
  }

 private:
  SeparatorOption separator_;
};

}  // namespace

int run_export(const char* path, const std::string& sheet, sheets::CsvFormat format,
               files::FileLayer& files, int out, std::FILE* errors) {
  return run_on_ledger(files, out, errors, path,
                       [&](LedgerWork& work) { export_ledger(path, sheet, format, files, work); });
}

constexpr Command kExportCommand{
    "export", "[-f FILE] [-o FILE.csv] [--separator SEP] [--bom] [--raw]",
    "write the ledger as a CSV sheet",
    "Writes the ledger as CSV (RFC 4180) in UTF-8 to standard output: a header\n"
    "row debtor,amount,creditor, then one row per debt in ledger order, rows\n"
    "ended by CR LF, names always quoted, control bytes as the glyphs list\n"
    "prints. A name that begins with =, +, - or @ (after any ') gets a ' before\n"
    "it, so that no spreadsheet runs it as a formula; import takes it away.\n"
    "Text behind a fact's \")\" is not exported: each line that has some is\n"
    "named on standard error. The ledger is never written.\n"
    "\n"
    "  -o FILE.csv      write the sheet to this file instead, replacing it\n"
    "                   whole or not at all\n"
    "  --separator SEP  ',' (the default) or ';', which spreadsheets set up\n"
    "                   for Russian expect\n"
    "  --bom            begin with a UTF-8 byte-order mark, so that spreadsheet\n"
    "                   programs take the sheet as UTF-8\n"
    "  --raw            names as they are, without the ' before a formula\n",
    define_as<Export>};

}  // namespace zachet::cli
