/*
 * Runs one command's work on a ledger and turns what it left in LedgerWork into lines on the error
 * stream and an exit status. The report is finished first, whatever the outcome. Then the first
 * ending that applies wins: a run-time error, a refusal, or the notes with the report's status and
 * any failure.
 */
#include "cli/ledger_run.h"

#include <string>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "cli/error_line.h"
#include "cli/lock_wait_message.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

namespace {

void say(std::FILE* errors, const std::string& lines) {
  std::fwrite(lines.data(), 1, lines.size(), errors);
}

}  // namespace

int run_on_ledger(files::FileLayer& files, int out, std::FILE* errors, std::string_view path,
                  const std::function<void(LedgerWork&)>& work) {
  CheckedOutput text(files.calls(), out);
  LockWaitMessage waiting(errors, std::string(path));
  LedgerWork done(text, waiting);
  const Result<void> ran = error_of([&] { work(done); });
  const int written = text.finish();
  if (!ran) {
    const bool of_ledger = done.error_file.empty();
    const std::string_view file = of_ledger ? path : done.error_file;
    // This line is written even after a save; only the returned status then comes from
    // saved_without_report.
    const int status = write_error_line(errors, files, ran.error(), file, done.error_line,
                                        of_ledger && path == ledger::kFactFileName);
    // Only the report failed: what was saved stands.
    return done.saved ? saved_without_report(path, errors) : status;
  }
  if (!done.refusal.empty()) {
    say(errors, done.refusal);
    return done.refusal_status;
  }
  say(errors, done.notes);
  const int status =
      done.saved ? output_status_after_save(written, path, errors) : output_status(written, errors);
  if (done.failure.empty()) return status;
  // A failed write keeps its own status and hides the failure, unless that is an internal error,
  // which is still said and returned.
  if (status != exit_status::kDone && done.failure_status != exit_status::kInternalError)
    return status;
  say(errors, done.failure);
  return done.failure_status;
}

}  // namespace zachet::cli
