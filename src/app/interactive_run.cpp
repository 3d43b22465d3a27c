#include "app/interactive_run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "app/program_run.h"
#include "base/exit_status.h"
#include "base/stop_flags.h"
#include "console/curses_terminal.h"
#include "dialogue/dialogue.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "program/memory_bound.h"
#include "program/memory_reserve.h"
#include "program/search_threads.h"
#include "program/signal_handlers.h"

namespace zachet::app {

int run_interactive(const std::string& ledger) {
  using console::CursesTerminal;
  using console::TerminalUnavailable;
  using program::kInsufficientMemoryLine;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zachet: standard input and output must be a terminal\n", stderr);
    return exit_status::kUsage;
  }
  // ncurses does not survive every allocation failure of its set-up: room
  // for it and the locale is held with the reserve, and given back just
  // before, so that memory runs short here or not at all.
  program::MemoryReserve reserve;
  program::MemoryReserve setup_room;
  if (!reserve.acquire() || !setup_room.acquire()) {
    std::fputs(kInsufficientMemoryLine, stdout);
    return exit_status::kInsufficientMemory;
  }
  std::optional<std::size_t> chain_memory;
  try {
    chain_memory =
        program::chain_memory_bound(program::current_memory_limits(), std::getenv("ZACHET_MEMORY"));
  } catch (const std::bad_alloc&) {
    std::fputs(kInsufficientMemoryLine, stdout);
    return exit_status::kInsufficientMemory;
  }
  if (!chain_memory) {
    std::fputs("zachet: ZACHET_MEMORY must be a whole number of MiB from 1 up\n", stderr);
    return exit_status::kUsage;
  }
  const std::optional<std::size_t> threads = program::configured_search_threads();
  if (!threads) return exit_status::kUsage;
  program::install_signal_handlers();
  std::unique_ptr<CursesTerminal> terminal;
  try {
    setup_room.release();
    terminal = CursesTerminal::open();
  } catch (const TerminalUnavailable& problem) {
    if (problem.out_of_memory) {
      std::fputs(kInsufficientMemoryLine, stdout);
      return exit_status::kInsufficientMemory;
    }
    std::fprintf(stderr, "zachet: %s\n", problem.reason.c_str());
    return exit_status::kUsage;
  } catch (const std::bad_alloc&) {
    // The terminal has been given back by unwinding.
    std::fputs(kInsufficientMemoryLine, stdout);
    return exit_status::kInsufficientMemory;
  }
  files::PosixSystemCalls calls;
  const std::string path = ledger.empty() ? std::string(ledger::kFactFileName) : ledger;
  const ProgramOutcome outcome =
      run_program(*terminal, calls, reserve,
                  [bound = *chain_memory, threads = *threads, &path](console::Console& console,
                                                                     files::FileLayer& files) {
                    return dialogue::Dialogue(console, files, bound, threads, path).run_dialogue();
                  });
  terminal->restore();
  if (outcome.insufficient_memory) std::fputs(kInsufficientMemoryLine, stdout);
  // A termination signal after the run's last look at the flags still ends
  // the process by that signal.
  const int reraise = outcome.reraise_signal != 0 ? outcome.reraise_signal : termination_signal();
  if (reraise != 0) {
    std::fflush(nullptr);
    std::signal(reraise, SIG_DFL);
    std::raise(reraise);
  }
  return outcome.exit_status;
}

}  // namespace zachet::app
