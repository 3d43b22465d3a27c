/*
 * Turns signals into flags that ordinary code polls, and restores the terminal when a fatal signal
 * ends the program. The break and termination handlers only record the request. The fatal handler
 * works from state that must be prepared beforehand by arm_fatal_restore, and with nothing armed
 * it goes straight to ending the program.
 */
#include "console/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>

namespace zachet::console {

namespace {

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t termination_flag = 0;

// Read by the fatal signal handler; written only while it cannot run for
// this state (armed is cleared first, set last).
struct FatalRestore {
  volatile std::sig_atomic_t armed = 0;
  int tty = -1;
  termios modes{};
  char reset[256]{};
  std::size_t reset_size = 0;
};
FatalRestore fatal_restore;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

extern "C" void on_break(int) {
  break_flag = 1;
}

extern "C" void on_termination(int signal_number) {
  // Later termination signals do not replace the first: SIGHUP after SIGTERM still reports
  // SIGTERM.
  if (termination_flag == 0) termination_flag = signal_number;
}

extern "C" void on_fatal(int signal_number) {
  if (fatal_restore.armed) {
    // Cleared before the work, so another fatal signal during the restore does not start it again.
    fatal_restore.armed = 0;
    tcsetattr(fatal_restore.tty, TCSANOW, &fatal_restore.modes);
    const char* bytes = fatal_restore.reset;
    std::size_t left = fatal_restore.reset_size;
    while (left > 0) {
      // write may take only part: of 40 bytes with 30 written, the loop goes on with the last 10.
      // An error or 0 ends it, so the handler cannot spin here.
      const ssize_t written = write(fatal_restore.tty, bytes, left);
      if (written <= 0) break;
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  // Die of the same signal; it is blocked until this handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  // Stays pending while the signal is blocked, then takes the default action on return, so the
  // parent sees the real signal as the cause of death.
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
  install(SIGTERM, on_termination);
  install(SIGHUP, on_termination);
  for (const int signal_number : kFatalSignals) install(signal_number, on_fatal);
}

bool break_requested() {
  return break_flag != 0;
}

int termination_signal() {
  return termination_flag;
}

void arm_fatal_restore(int tty, const termios& modes, std::string_view reset) {
  fatal_restore.armed = 0;
  fatal_restore.tty = tty;
  fatal_restore.modes = modes;
  // The buffer is fixed because the handler must not allocate; bytes beyond 256 are dropped.
  fatal_restore.reset_size = std::min(reset.size(), sizeof fatal_restore.reset);
  std::copy_n(reset.data(), fatal_restore.reset_size, fatal_restore.reset);
  // Keeps the compiler from moving the writes above past the setting of armed, which would let a
  // handler see half-filled state.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fatal_restore.armed = 1;
}

void disarm_fatal_restore() {
  fatal_restore.armed = 0;
}

}  // namespace zachet::console
