#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "console/curses_terminal.h"
#include "console/program.h"
#include "console/signals.h"
#include "console/system_calls.h"
#include "dialogue/batch_listing.h"
#include "dialogue/dialogue.h"

namespace {

int run_interactive() {
  using namespace zachet::console;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zachet: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  MemoryReserve reserve;
  if (!reserve.acquire()) {
    std::fputs(kInsufficientMemoryLine, stdout);
    return 1;
  }
  install_signal_handlers();
  std::unique_ptr<CursesTerminal> terminal;
  try {
    terminal = CursesTerminal::open();
  } catch (const TerminalUnavailable& problem) {
    if (problem.out_of_memory) {
      std::fputs(kInsufficientMemoryLine, stdout);
      return 1;
    }
    std::fprintf(stderr, "zachet: %s\n", problem.reason.c_str());
    return 2;
  }
  PosixSystemCalls calls;
  const ProgramOutcome outcome =
      run_program(*terminal, calls, reserve, [](Console& console, FileLayer& files) {
        return zachet::dialogue::Dialogue(console, files).run_dialogue();
      });
  terminal->restore();
  if (outcome.insufficient_memory) std::fputs(kInsufficientMemoryLine, stdout);
  if (outcome.reraise_signal != 0) {
    std::fflush(nullptr);
    std::signal(outcome.reraise_signal, SIG_DFL);
    std::raise(outcome.reraise_signal);
  }
  return outcome.exit_status;
}

// Without a screen there is nobody to ask: a device failure is cancelled.
class CancellingPrompt final : public zachet::console::DevicePrompt {
 public:
  zachet::console::DeviceAnswer ask(const zachet::console::DeviceFailure&) override {
    return zachet::console::DeviceAnswer::cancel;
  }
};

int run_batch(const zachet::CommandLine& command) {
  zachet::console::PosixSystemCalls calls;
  CancellingPrompt prompt;
  zachet::console::FileLayer files(calls, &prompt);
  const auto output = command.mode == zachet::Mode::list ? zachet::dialogue::BatchOutput::list
                                                         : zachet::dialogue::BatchOutput::count;
  return zachet::dialogue::run_batch_listing(output, command.debtor, command.amount, files, stdout,
                                             stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const zachet::CommandLine command = zachet::parse_command_line(argc, argv);
  switch (command.mode) {
    case zachet::Mode::help:
      std::fputs(zachet::kHelp, stdout);
      return 0;
    case zachet::Mode::version:
      std::printf("zachet %s\n", ZACHET_VERSION);
      return 0;
    case zachet::Mode::usage_error:
      std::fprintf(stderr, "zachet: %s\n%s", command.problem.c_str(), zachet::kUsage);
      return 2;
    case zachet::Mode::list:
    case zachet::Mode::count:
      return run_batch(command);
    case zachet::Mode::interactive:
      break;
  }
  try {
    return run_interactive();
  } catch (...) {
    // The terminal has been restored by unwinding; say what happened.
    std::fputs("zachet: internal error\n", stderr);
    return 70;
  }
}
