#pragma once

#include <termios.h>

#include <string_view>

namespace zachet::console {

// SIGINT and SIGQUIT ask for the break; SIGTERM and SIGHUP for termination.
// The handlers only set flags, and interrupt a key wait (no SA_RESTART).
// Fatal signals put the terminal back as found before the program dies.
void install_signal_handlers();

bool break_requested();
// The termination signal seen (the first one), or 0.
int termination_signal();

// What a fatal signal handler needs to leave the terminal usable: the tty
// modes to put back and the bytes that leave the full-screen mode. Set once
// the terminal is taken over, cleared when it is given back.
void arm_fatal_restore(int tty, const termios& modes, std::string_view reset);
void disarm_fatal_restore();

}  // namespace zachet::console
