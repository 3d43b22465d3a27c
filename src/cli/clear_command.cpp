#include "cli/clear_command.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "clearing/apply_clearing.h"
#include "clearing/clearing.h"
#include "clearing/clearing_check.h"
#include "clearing/clearing_report.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "cli/lock_wait_message.h"
#include "ledger/fact_file.h"
#include "program/signal_handlers.h"
#include "text/cp866.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// What a posting did to the ledger's debts.
struct Lowered {
  std::size_t debts = 0;
  std::size_t to_zero = 0;
};

enum class FileOutcome { not_asked, nothing_to_cancel, posted, check_failed };

// How a run ended, short of a failed write.
struct ClearEnd {
  Result<void> ran;  // or the run-time error that ended it
  std::size_t error_line = 0;
  FileOutcome file = FileOutcome::not_asked;
  bool saved = false;  // the ledger was written
};

Lowered lowered_debts(const ledger::DebtLedger& ledger, const clearing::Clearing& clearing) {
  Lowered lowered;
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (cancelled != 0) {
      ++lowered.debts;
      if (cancelled == debt.sum) ++lowered.to_zero;
    }
    return true;
  });
  return lowered;
}

// The last line: what became of the file.
std::string file_line(std::string_view path, FileOutcome outcome, const Lowered& lowered) {
  std::string line = text::shown_file_name(path);
  switch (outcome) {
    case FileOutcome::not_asked:
      line += ": not written (--post writes the cancellations)\n";
      break;
    case FileOutcome::nothing_to_cancel:
      line += ": nothing to cancel, not written\n";
      break;
    case FileOutcome::posted:
      line += ": posted, " + std::to_string(lowered.debts) +
              (lowered.debts == 1 ? " debt lowered, " : " debts lowered, ") +
              std::to_string(lowered.to_zero) + " of them to 0\n";
      break;
    case FileOutcome::check_failed:
      line += ": not written, the self-check failed\n";
      break;
  }
  return line;
}

// Saves the ledger less the cancellations; `ledger` stays as it was read,
// for the report. False, nothing saved, when the clearing does not fit it.
// `hold` begins with the save.
bool post_clearing(files::FileLayer& files, const ledger::FirmNames& names,
                   const ledger::DebtLedger& ledger, const files::LoadedFile& loaded,
                   const clearing::Clearing& result, std::optional<program::TerminationHold>& hold,
                   files::LockWaitNotice& waiting, std::size_t& error_line) {
  ledger::DebtLedger posted = ledger;
  if (!clearing::apply_clearing(result, posted)) return false;
  hold.emplace();
  ledger::save_fact_file(files, names, posted, loaded, zachet::stop_if_requested, &waiting,
                         &error_line);
  return true;
}

ClearEnd clear_ledger(const char* path, bool post, files::FileLayer& files, CheckedOutput& out,
                      std::optional<program::TerminationHold>& hold,
                      files::LockWaitNotice& waiting) {
  ClearEnd end;
  end.ran = error_of([&] {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    const files::LoadedFile loaded =
        ledger::load_fact_file(files, names, ledger, path, &end.error_line);
    const clearing::Clearing result = clearing::clear_debts(names, ledger);
    const clearing::ClearingCheck check = clearing::check_clearing(names, ledger, result);
    if (!check.passed(result)) {
      end.file = FileOutcome::check_failed;
    } else if (post) {
      end.file = result.total_cancelled == 0 ? FileOutcome::nothing_to_cancel : FileOutcome::posted;
    }
    // The file before the report, so that a refused save prints no report
    // of cancellations that were not made.
    if (end.file == FileOutcome::posted) {
      end.saved =
          post_clearing(files, names, ledger, loaded, result, hold, waiting, end.error_line);
      if (!end.saved) end.file = FileOutcome::check_failed;
    }
    clearing::write_changed_debts(names, ledger, result, text::utf8_from_cp866,
                                  [&out](std::string_view text) {
                                    out.text() += text;
                                    out.maybe_flush();  // a reader gone: the rest is dropped
                                  });
    out.text() += clearing::clearing_summary(result, check);
    out.text() +=
        file_line(path, end.file,
                  end.file == FileOutcome::posted ? lowered_debts(ledger, result) : Lowered{});
  });
  return end;
}

}  // namespace

int run_clear_command(const char* path, bool post, files::FileLayer& files, int out,
                      std::FILE* errors) {
  // From the save to the end of its report.
  std::optional<program::TerminationHold> hold;
  CheckedOutput text(files.calls(), out);
  LockWaitMessage waiting(errors, path);
  const ClearEnd end = clear_ledger(path, post, files, text, hold, waiting);
  const int written = text.finish();
  if (!end.ran) {
    const int error_status = write_error_line(errors, files, end.ran.error(), path, end.error_line);
    // Only the report failed: the cancellations stand.
    return end.saved ? saved_without_report(path, errors) : error_status;
  }
  const int status =
      end.saved ? output_status_after_save(written, path, errors) : output_status(written, errors);
  if (end.file != FileOutcome::check_failed) return status;
  std::fputs("zachet: the clearing failed its self-check; nothing is written\n", errors);
  return exit_status::kInternalError;
}

}  // namespace zachet::cli
