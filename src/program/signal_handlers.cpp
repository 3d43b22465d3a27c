#include "program/signal_handlers.h"

#include <csignal>

#include "base/stop_flags.h"
#include "console/terminal_rescue.h"

namespace zachet::program {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

// Whose default ends the process. They are sent to the program (by a user,
// a timer or a limit), not raised by a fault of its own, so the run can end
// in order.
constexpr int kTerminationSignals[] = {SIGTERM,   SIGHUP,  SIGUSR1,  SIGUSR2, SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGPWR,   SIGSYS,  SIGTRAP,
                                       SIGXCPU,   SIGIO,   SIGSTKFLT};

constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

extern "C" void on_break(int) {
  request_break();
}

extern "C" void on_termination(int signal_number) {
  request_termination(signal_number);
}

extern "C" void on_fatal(int signal_number) {
  console::rescue_terminal();
  // Die of the same signal; it is blocked until this handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must end the key wait
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  install(SIGINT, on_break);
  install(SIGQUIT, on_break);
  for (const int signal_number : kTerminationSignals) install(signal_number, on_termination);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    install(signal_number, on_termination);
  for (const int signal_number : kIgnoredSignals) install(signal_number, SIG_IGN);
  for (const int signal_number : kFatalSignals) install(signal_number, on_fatal);
}

}  // namespace zachet::program
