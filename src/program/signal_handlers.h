#pragma once

namespace zachet::program {

// SIGINT and SIGQUIT ask for the break; SIGTERM and SIGHUP for termination.
// The handlers only set flags, and interrupt a key wait (no SA_RESTART).
// Fatal signals put the terminal back as found before the program dies.
void install_signal_handlers();

}  // namespace zachet::program
