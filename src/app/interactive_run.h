#pragma once

namespace zachet::app {

// The dialogue's whole run on the real terminal: the terminal check, the
// memory reserve and bound, the threads, the signal handlers, the terminal
// opened and restored, and the end by a termination signal. Returns the
// exit status (base/exit_status.h).
int run_interactive();

}  // namespace zachet::app
