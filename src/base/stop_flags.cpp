#include "base/stop_flags.h"

#include <csignal>

#include "base/stop.h"

namespace zachet {

namespace {
// Written by the signal handlers. The program's other mutable globals are
// signal-handler state too: the commands' hold and progress line
// (program/signal_handlers.cpp) and the terminal rescue
// (console/terminal_rescue.cpp); there are no others.
volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t termination_flag = 0;
}  // namespace

void request_break() {
  break_flag = 1;
}

void request_termination(int signal_number) {
  if (termination_flag == 0) termination_flag = signal_number;
}

bool break_requested() {
  return break_flag != 0;
}

int termination_signal() {
  return termination_flag;
}

void stop_if_requested() {
  // A termination outranks the break key, as at a key wait.
  if (const int signal_number = termination_signal()) throw SignalStop{signal_number};
  if (break_requested()) throw BreakStop{};
}

void clear_stop_requests() {
  break_flag = 0;
  termination_flag = 0;
}

}  // namespace zachet
