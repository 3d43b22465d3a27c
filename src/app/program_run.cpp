/*
 * Runs the dialogue once and folds how it ends into an outcome: a return or BreakStop gives status
 * 0, a run-time error is reported on the console first, and SignalStop passes its signal back for
 * the caller to raise.
 */
#include "app/program_run.h"

#include <new>
#include <optional>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "program/device_prompt.h"
#include "program/error_report.h"
#include "program/message_file.h"

namespace zachet::app {

ProgramOutcome run_program(console::Terminal& terminal, files::SystemCalls& calls,
                           program::MemoryReserve& reserve, const DialogueRun& dialogue) {
  // Optional, so that construction can fail inside the try while the console outlives it.
  std::optional<console::Console> console;
  try {
    console.emplace(terminal);
  } catch (const std::bad_alloc&) {
    return ProgramOutcome{exit_status::kInsufficientMemory, 0, true};
  }
  program::ConsoleDevicePrompt prompt(*console);
  files::FileLayer files(calls, &prompt);
  try {
    const Result<void> ran = error_of([&] { dialogue(*console, files); });
    if (ran) return {};
    const RunTimeError& error = ran.error();
    // Given back before the lookup and drawing, which need memory themselves.
    reserve.release();
    // The report reads its texts without prompting: it cannot fail.
    files::FileLayer message_files(calls, nullptr);
    std::string message;
    // If memory runs out here, the message stays empty and the report is still drawn.
    try {
      message = program::message_text(message_files, error.number);
    } catch (const std::bad_alloc&) {
    }
    program::show_report(*console, error, message);
    return ProgramOutcome{exit_status::of_run_time_error(error.number), 0, false};
  } catch (const BreakStop&) {
    return {};
  } catch (const SignalStop& stop) {
    return ProgramOutcome{exit_status::of_signal(stop.signal_number), stop.signal_number, false};
  }
}

}  // namespace zachet::app
