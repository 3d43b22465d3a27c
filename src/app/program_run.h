#pragma once

#include <functional>

#include "console/console.h"
#include "console/terminal.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "program/memory_reserve.h"

namespace zachet::app {

struct ProgramOutcome {
  int exit_status = 0;
  // A termination signal to die of once the terminal is restored.
  int reraise_signal = 0;
  // Memory could not be set up: "Insufficient memory" goes to standard output.
  bool insufficient_memory = false;
};

// The dialogue, given the console and the file layer that prompts on it
// (the tests, the fuzz target and the benchmark give their own). Its result
// (success or failure) does not change the exit status.
using DialogueRun = std::function<bool(console::Console&, files::FileLayer&)>;

// The program's start and end: runs the dialogue once and turns every way
// it can end into the outcome (a run-time error draws the report first).
ProgramOutcome run_program(console::Terminal& terminal, files::SystemCalls& calls,
                           program::MemoryReserve& reserve, const DialogueRun& dialogue);

}  // namespace zachet::app
