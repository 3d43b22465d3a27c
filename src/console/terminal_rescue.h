#pragma once

#include <termios.h>

#include <string_view>

namespace zachet::console {

// What a fatal signal needs to leave the terminal usable: the tty modes to
// put back and the bytes that leave the full-screen mode. Armed once the
// terminal is taken over, disarmed when it is given back.
void arm_terminal_rescue(int tty, const termios& modes, std::string_view reset);
void disarm_terminal_rescue();

// Puts the terminal back if armed (once); safe to call from a signal handler.
void rescue_terminal();

}  // namespace zachet::console
