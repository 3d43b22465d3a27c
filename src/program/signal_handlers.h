#pragma once

namespace zachet::program {

// SIGINT and SIGQUIT ask for the break. Every other signal whose default
// would end the process (SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU, the
// real-time signals, ...) asks for termination, so the run ends as SIGTERM
// ends it: the terminal restored, then the process ended by that signal.
// The handlers only set flags, and interrupt a key wait or a read (no
// SA_RESTART). SIGXFSZ and SIGPIPE are ignored, so a write past the
// file-size limit or into a closed pipe fails (EFBIG, EPIPE) and the save's
// error path runs. Fatal signals put the terminal back as found before the
// program dies.
void install_signal_handlers();

}  // namespace zachet::program
