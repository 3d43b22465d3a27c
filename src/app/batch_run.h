#pragma once

#include "cli/command_line.h"

namespace zachet::app {

// A run without the dialogue: help, version, a usage error, the shell's
// completion or a command,
// with no screen to ask on (a device failure is cancelled). Returns the exit
// status (base/exit_status.h), or ends by a signal held during a save.
int run_without_dialogue(const cli::ParsedLine& line);

}  // namespace zachet::app
