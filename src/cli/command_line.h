#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace zachet::cli {

// What the command line asks for.
struct ParsedLine {
  enum class Kind {
    dialogue,
    help,  // `text` is the help to print
    version,
    command,      // `command` runs it
    usage_error,  // `text` is the problem: one line, without "zachet: "
    completion,   // `words` are the shell's words, the last the one completed
  };
  Kind kind = Kind::dialogue;
  std::string text;
  const Command* entry = nullptr;  // for command: its entry in the table
  std::string ledger;              // for dialogue: -f FILE, empty for db.txt
  std::unique_ptr<Invocation> command;
  std::vector<std::string> words;
};

// Reads the arguments with CLI11 (header-only, from the distribution): it
// knows subcommands, "--" and negative numbers as values, which a
// hand-written parser or getopt_long (no subcommands, "-5" taken for an
// option) would each need taught. Its own messages and exit codes are not
// used: every problem becomes one line of our own, with the nearest
// command or option when a mistyped one is near enough.
ParsedLine parse_command_line(int argc, const char* const* argv);

// The hidden first argument the completion script calls the program with:
//     zachet --complete WORD... CURRENT
inline constexpr const char* kCompleteOption = "--complete";

}  // namespace zachet::cli
