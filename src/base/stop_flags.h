#pragma once

namespace zachet {

// What the signal handlers have asked for. The setters are safe to call from
// a signal handler; the run reads the flags at its next output or key wait.
void request_break();
// Keeps the first termination signal seen.
void request_termination(int signal_number);

bool break_requested();
// The termination signal seen (the first one), or 0.
int termination_signal();

// Throws SignalStop or BreakStop (base/stop.h) when one has been asked for.
void stop_if_requested();

// Forgets both requests, so one test's stop does not leak into the next.
void clear_stop_requests();

}  // namespace zachet
