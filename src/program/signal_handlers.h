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

// The commands' handlers, from the start of a run without a screen.
// SIGXFSZ and SIGPIPE are ignored as above. SIGINT, SIGQUIT and every
// termination signal end the process at once, by that signal, after taking
// the progress line off the terminal: a long step such as the clearing's
// solver has no place to look at a flag. While termination is held (a save
// and its report), such a signal only sets the flag of base/stop_flags,
// which a save waiting for the folder's lock answers; the process ends by it
// when the hold ends.
void install_command_signal_handlers();

// Holds or lets go the commands' termination signals. Letting go ends the
// process by a signal that came meanwhile.
void hold_termination(bool held);

// Holds them while it lives: from the start of a save to the end of its
// report, so that a signal leaves neither a temporary file nor a ledger
// written without a word of it.
class TerminationHold {
 public:
  TerminationHold() { hold_termination(true); }
  ~TerminationHold() { hold_termination(false); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

// The descriptor where the progress line is shown, or -1 when none is: a
// command's termination signal erases it first.
void note_progress_line(int fd);

// Ends the process by `signal_number`, the progress line erased first. Safe
// in a signal handler.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace zachet::program
