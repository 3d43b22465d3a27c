#pragma once

#include <string>

namespace zachet::app {

// The dialogue's whole run on the real terminal, on the ledger `ledger`
// (empty: db.txt): the terminal check, the memory reserve and bound, the
// threads, the signal handlers, the terminal opened and restored, and the
// end by a termination signal. Returns the exit status (base/exit_status.h).
int run_interactive(const std::string& ledger = {});

}  // namespace zachet::app
