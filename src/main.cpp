#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/checked_output.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/completion.h"
#include "cli/exit_status.h"
#include "console/curses_terminal.h"
#include "dialogue/dialogue.h"
#include "files/system_calls.h"
#include "program/memory_bound.h"
#include "program/program.h"
#include "program/search_threads.h"
#include "program/signal_handlers.h"
#include "text/shown_file_name.h"

namespace {

// ZACHET_THREADS, or the CPUs the process may use; nullopt, with the line
// said, when it is bad.
std::optional<std::size_t> search_threads() {
  using namespace zachet::program;
  const auto threads = zachet::program::search_threads(
      usable_cpus(affinity_cpus(), cgroup_cpu_limit("/")), std::getenv("ZACHET_THREADS"));
  if (!threads)
    std::fprintf(stderr, "zachet: ZACHET_THREADS must be a whole number from 1 to %zu\n",
                 kMostSearchThreads);
  return threads;
}

int run_interactive() {
  using namespace zachet;
  namespace exit_status = cli::exit_status;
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
  const std::optional<std::size_t> threads = search_threads();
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
  zachet::files::PosixSystemCalls calls;
  const program::ProgramOutcome outcome = program::run_program(
      *terminal, calls, reserve,
      [bound = *chain_memory, threads = *threads](console::Console& console,
                                                  zachet::files::FileLayer& files) {
        return zachet::dialogue::Dialogue(console, files, bound, threads).run_dialogue();
      });
  terminal->restore();
  if (outcome.insufficient_memory) std::fputs(kInsufficientMemoryLine, stdout);
  // A termination signal after the run's last look at the flags still ends
  // the process by that signal.
  const int reraise =
      outcome.reraise_signal != 0 ? outcome.reraise_signal : zachet::termination_signal();
  if (reraise != 0) {
    std::fflush(nullptr);
    std::signal(reraise, SIG_DFL);
    std::raise(reraise);
  }
  return outcome.exit_status;
}

// Without a screen there is nobody to ask: a device failure is cancelled.
class CancellingPrompt final : public zachet::files::DevicePrompt {
 public:
  zachet::files::DeviceAnswer ask(const zachet::files::DeviceFailure&) override {
    return zachet::files::DeviceAnswer::cancel;
  }
};

int run_batch(const zachet::cli::Invocation& command) {
  const std::optional<std::size_t> threads = search_threads();
  if (!threads) return zachet::cli::exit_status::kUsage;
  zachet::files::PosixSystemCalls calls;
  CancellingPrompt prompt;
  zachet::files::FileLayer files(calls, &prompt);
  zachet::cli::BatchRun where{files, STDOUT_FILENO, stderr, *threads};
  try {
    return command.run(where);
  } catch (const zachet::SignalStop& stop) {
    // A signal held during a save ended its wait for the lock: the save has
    // been undone by unwinding to here.
    zachet::program::end_by_signal(stop.signal_number);
  }
}

// Help and version go through the same checks as a listing.
int print(const std::string& text) {
  zachet::files::PosixSystemCalls calls;
  zachet::cli::CheckedOutput out(calls, STDOUT_FILENO);
  out.text() = text;
  return zachet::cli::output_status(out.finish(), stderr);
}

// The shell's completion: what fits the word being typed.
int complete(const std::vector<std::string>& words) {
  zachet::files::PosixSystemCalls calls;
  CancellingPrompt prompt;
  zachet::files::FileLayer files(calls, &prompt);
  return print(zachet::cli::completion_text(words, files));
}

// A run without the dialogue, to its exit status.
int run_without_dialogue(const zachet::cli::ParsedLine& line) {
  using Kind = zachet::cli::ParsedLine::Kind;
  switch (line.kind) {
    case Kind::help:
      return print(line.text);
    case Kind::version:
      return print(std::string("zachet ") + ZACHET_VERSION + "\n");
    case Kind::usage_error:
      // It may quote an argument.
      std::fprintf(stderr, "zachet: %s\n", zachet::text::shown_file_name(line.text).c_str());
      return zachet::cli::exit_status::kUsage;
    case Kind::completion:
      return complete(line.words);
    case Kind::command:
      return run_batch(*line.command);
    case Kind::dialogue:
      break;
  }
  return zachet::cli::exit_status::kInternalError;  // the dialogue is not run here
}

// Runs before the program's other initializers, whose throw would abort
// (CLI11's validators make strings): where memory is too short even for a
// start, the run ends here, as the dialogue and the commands end for it.
// glibc gives an initializer the arguments of main.
__attribute__((constructor(101))) void end_if_memory_is_too_short(int argc, char**, char**) {
  if (zachet::program::MemoryReserve room; room.acquire()) return;
  const std::string_view line = argc > 1
                                    ? std::string_view("zachet: Insufficient memory\n")
                                    : std::string_view(zachet::program::kInsufficientMemoryLine);
  if (write(argc > 1 ? STDERR_FILENO : STDOUT_FILENO, line.data(), line.size()) < 0) {
    // Nowhere else to say it.
  }
  std::_Exit(zachet::cli::exit_status::kInsufficientMemory);
}

}  // namespace

int main(int argc, char** argv) {
  // Until the dialogue installs its own: a command is ended by a signal at
  // once, outside its saves.
  zachet::program::install_command_signal_handlers();
  try {
    const zachet::cli::ParsedLine line = zachet::cli::parse_command_line(argc, argv);
    if (line.kind != zachet::cli::ParsedLine::Kind::dialogue) return run_without_dialogue(line);
  } catch (const std::bad_alloc&) {
    // Unbuffered: the line needs no memory.
    std::fputs("zachet: Insufficient memory\n", stderr);
    return zachet::cli::exit_status::kInsufficientMemory;
  } catch (...) {
    std::fputs("zachet: internal error\n", stderr);
    return zachet::cli::exit_status::kInternalError;
  }
  try {
    return run_interactive();
  } catch (...) {
    // The terminal has been restored by unwinding; say what happened.
    std::fputs("zachet: internal error\n", stderr);
    return zachet::cli::exit_status::kInternalError;
  }
}
