#include "program/signal_handlers.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/exit_status.h"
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

// The commands' own state, read by their handler.
volatile std::sig_atomic_t termination_held = 0;
volatile std::sig_atomic_t progress_fd = -1;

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

extern "C" void on_command_termination(int signal_number) {
  if (termination_held != 0) {
    request_termination(signal_number);
    return;
  }
  end_by_signal(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must end the key wait
  sigaction(signal_number, &action, nullptr);
}

void for_each_termination_signal(void (*handler)(int)) {
  for (const int signal_number : kTerminationSignals) install(signal_number, handler);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    install(signal_number, handler);
}

}  // namespace

void install_signal_handlers() {
  install(SIGINT, on_break);
  install(SIGQUIT, on_break);
  for_each_termination_signal(on_termination);
  for (const int signal_number : kIgnoredSignals) install(signal_number, SIG_IGN);
  for (const int signal_number : kFatalSignals) install(signal_number, on_fatal);
}

void install_command_signal_handlers() {
  install(SIGINT, on_command_termination);
  install(SIGQUIT, on_command_termination);
  for_each_termination_signal(on_command_termination);
  for (const int signal_number : kIgnoredSignals) install(signal_number, SIG_IGN);
}

void hold_termination(bool held) {
  termination_held = held ? 1 : 0;
  // A signal that came while held; one that comes after this ends the
  // process in its handler.
  if (!held && termination_signal() != 0) end_by_signal(termination_signal());
}

void note_progress_line(int fd) {
  progress_fd = fd;
}

void end_by_signal(int signal_number) {
  static constexpr char kErase[] = "\r\x1B[K";  // as the progress line erases itself
  if (progress_fd >= 0 && write(progress_fd, kErase, sizeof kErase - 1) < 0) {
    // Nothing more can be done for the terminal on the way out.
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // In a handler the signal is blocked until it returns: raised now, it
  // ends the process as soon as it is let through.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  std::_Exit(
      exit_status::of_signal(signal_number));  // a signal whose default does not end the process
}

}  // namespace zachet::program
