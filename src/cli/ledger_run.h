#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/checked_output.h"
#include "files/file_layer.h"
#include "files/folder_lock.h"
#include "program/signal_handlers.h"

namespace zachet::cli {

// What a command's work on the ledger tells the ending all such commands
// share. The work loads the ledger itself, writes its report into `out`,
// and sets what applies.
struct LedgerWork {
  LedgerWork(CheckedOutput& report, files::LockWaitNotice& wait) : out(report), waiting(wait) {}

  CheckedOutput& out;
  files::LockWaitNotice& waiting;  // for a save: the line a long wait writes
  std::size_t error_line = 0;      // the line a run-time error is of
  std::string error_file;          // the file it is of, when not the ledger
  // From the save to the end of its report; set just before the save.
  std::optional<program::TerminationHold> hold;
  bool saved = false;  // the ledger was written
  // The command's answer instead of a report: one line on standard error
  // and its status.
  std::string refusal;
  int refusal_status = 0;
  // Lines on standard error before the report's own status.
  std::string notes;
  // A line on standard error after a report that was written, and its
  // status; an internal error's outranks a failed write.
  std::string failure;
  int failure_status = 0;
};

// Runs `work` on the ledger `path` with standard output `out` (closed at
// the end), then ends as every command on a ledger ends: a run-time error
// as its one line (after a save, the line that the ledger was written
// without its report), a refusal, the notes, the report's write, a failure.
// Returns the exit status (base/exit_status.h).
int run_on_ledger(files::FileLayer& files, int out, std::FILE* errors, std::string_view path,
                  const std::function<void(LedgerWork&)>& work);

}  // namespace zachet::cli
