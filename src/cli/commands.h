#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace zachet::cli {

// Every subcommand, in the order --help lists them.
std::span<const Command> commands();
// The command of that name; nothing for none.
const Command* find_command(std::string_view name);

// The help texts: the whole program's and one command's.
std::string program_help_text();
std::string command_help(const Command& command);

}  // namespace zachet::cli
