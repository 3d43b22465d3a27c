#include "cli/export_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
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

bool same_file(files::SystemCalls& calls, const char* path, const struct stat& other) {
  struct stat info {};
  return calls.fstatat(AT_FDCWD, path, info, 0) == 0 && info.st_dev == other.st_dev &&
         info.st_ino == other.st_ino;
}

// How an export ended, short of a failed write to standard output.
struct ExportEnd {
  Result<void> ran;        // or the run-time error that ended it
  std::string error_file;  // the file the error is of
  std::size_t error_line = 0;
  bool onto_ledger = false;  // -o named the ledger itself
  std::string lost_tails;
};

ExportEnd export_ledger(const char* path, const std::string& sheet, sheets::CsvFormat format,
                        files::FileLayer& files, CheckedOutput& out) {
  ExportEnd end;
  end.error_file = path;
  end.ran = error_of([&] {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    const files::LoadedFile loaded =
        ledger::load_fact_file(files, names, ledger, path, &end.error_line);
    if (sheet.empty()) {
      bool writing = true;  // until the reader has gone
      sheets::export_csv(names, ledger, format, [&](std::string_view block) {
        if (!writing) return;
        out.text() += block;
        writing = out.maybe_flush();
      });
    } else {
      if (same_file(files.calls(), sheet.c_str(), loaded.as_read)) {
        end.onto_ledger = true;
        return;
      }
      end.error_file = sheet;
      const program::TerminationHold hold;
      files::AtomicFile file(files, sheet.c_str(), call_sites::kSave, zachet::stop_if_requested);
      sheets::export_csv(names, ledger, format, [&](std::string_view block) { file.write(block); });
      file.commit();
    }
    end.lost_tails = lost_tails_text(ledger, path);
  });
  return end;
}

}  // namespace

int run_export(const char* path, const std::string& sheet, sheets::CsvFormat format,
               files::FileLayer& files, int out, std::FILE* errors) {
  CheckedOutput text(files.calls(), out);
  const ExportEnd end = export_ledger(path, sheet, format, files, text);
  const int written = text.finish();
  if (!end.ran)
    return write_error_line(errors, files, end.ran.error(), end.error_file, end.error_line);
  if (end.onto_ledger) {
    std::fprintf(errors, "zachet: -o %s is the ledger itself; nothing was written\n",
                 text::shown_file_name(sheet).c_str());
    return exit_status::kUsage;
  }
  std::fwrite(end.lost_tails.data(), 1, end.lost_tails.size(), errors);
  return output_status(written, errors);
}

}  // namespace zachet::cli
