#include <cstdio>
#include <new>
#include <string>

#include "app/batch_run.h"
#include "app/interactive_run.h"
#include "base/exit_status.h"
#include "cli/command_line.h"
#include "program/freed_memory.h"
#include "program/memory_reserve.h"
#include "program/signal_handlers.h"

int main(int argc, char** argv) {
  zachet::program::keep_freed_memory();
  // Until the dialogue installs its own: a command is ended by a signal at
  // once, outside its saves.
  zachet::program::install_command_signal_handlers();
  std::string ledger;
  try {
    const zachet::cli::ParsedLine line = zachet::cli::parse_command_line(argc, argv);
    if (line.kind != zachet::cli::ParsedLine::Kind::dialogue)
      return zachet::app::run_without_dialogue(line);
    ledger = line.ledger;
  } catch (const std::bad_alloc&) {
    // Unbuffered: the line needs no memory.
    std::fputs(zachet::program::kCommandInsufficientMemoryLine, stderr);
    return zachet::exit_status::kInsufficientMemory;
  } catch (...) {
    std::fputs("zachet: internal error\n", stderr);
    return zachet::exit_status::kInternalError;
  }
  try {
    return zachet::app::run_interactive(ledger);
  } catch (...) {
    // The terminal has been restored by unwinding; say what happened.
    std::fputs("zachet: internal error\n", stderr);
    return zachet::exit_status::kInternalError;
  }
}
