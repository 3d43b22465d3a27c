/*
 * Keeps the table of subcommands and writes the help texts from it. The parser, the completion and
 * the program's help read the same table, so an entry there is enough for a command to be parsed,
 * completed and listed. The two help texts share some of the paragraphs below, and both end with
 * the table of exit statuses.
 */
#include "cli/commands.h"

#include <string>

#include "base/exit_status.h"
#include "cli/best_command.h"
#include "cli/check_command.h"
#include "cli/clear_command.h"
#include "cli/export_command.h"
#include "cli/firms_command.h"
#include "cli/fix_command.h"
#include "cli/graph_command.h"
#include "cli/import_command.h"
#include "cli/list_command.h"
#include "cli/log_command.h"
#include "cli/post_command.h"
#include "cli/undo_command.h"

namespace zachet::cli {

namespace {

// Every subcommand, in the order --help lists them: to add one, its file
// defines its Command, and it gets a line here.
const Command kCommands[] = {
    kListCommand,   kCountCommand,  kCheckCommand, kFirmsCommand, kPostCommand,
    kExportCommand, kImportCommand, kClearCommand, kBestCommand,  kFixCommand,
    kLogCommand,    kUndoCommand,   kGraphCommand,
};

constexpr const char kOptions[] =
    "  -f FILE    the ledger (default: db.txt in the current folder)\n"
    "  -h, --help this help\n";

// Also shown by command_help, but just for a synopsis that holds the words DEBTOR AMOUNT.
constexpr const char kArguments[] =
    "DEBTOR is UTF-8, with a code page 866 byte for every character (one\n"
    "that begins with - goes after --); AMOUNT is an integer from -32768 to\n"
    "32767 as the dialogue reads it (-5 is an amount). A DEBTOR the ledger\n"
    "does not name gives exit status 4 and up to three names near it.\n";

constexpr const char kDialogue[] =
    "Without a command, in a terminal of at least 80x25 in the folder that\n"
    "holds the ledger \"db.txt\" (code page 866), or on the ledger FILE with\n"
    "-f FILE: type the first debtor and the largest amount; the program lists\n"
    "every chain of debts from that debtor to a firm that owes nothing, and\n"
    "offsets the chain whose number you type. NO_COLOR (set, not empty) draws\n"
    "it without colours.\n"
    "\n"
    "Keys: Enter ends an input; Esc abandons it (before the listing it ends\n"
    "the run); Left, Right, Home, End, Backspace and Delete edit it. Ctrl-Z\n"
    "at a key wait ends the listing or the run. Ctrl-\\ (the break key) ends\n"
    "the run at once; nothing is saved.\n"
    "\n"
    "Files: db.txt (the ledger, read and rewritten), TALVEN.ERR (optional\n"
    "texts of the error report, also of the error lines of the commands), both\n"
    "in the current folder.\n"
    "ZACHET_MEMORY: the most MiB the chains may take (default: half the\n"
    "memory the process may use); past it the search stops with error 1007.\n"
    "\n"
    "A run-time error gives one line on standard error, such as\n"
    "    zachet: db.txt:17: error 1109: Missing , or ), or the closing quote...\n"
    "and its exit status; a device failure counts as cancelled.\n";

}  // namespace

// The view, like the pointers find_command gives, refers to the static table, so Grammar and
// ParsedLine may keep pointers to its entries.
std::span<const Command> commands() {
  return kCommands;
}

// Compares exactly, case included; looking for a near name is left to the caller.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// The parser writes into path during the parse, so path must live until then, and it keeps its
// default when -f is not given. The files mark makes completion_text answer "files" for the value.
CLI::Option* add_ledger_option(CommandOptions& options, std::string& path) {
  return options.completes(options.app().add_option("-f", path)->type_name("FILE"),
                           {Completion::Kind::files, {}});
}

std::string program_help_text() {
  std::string text =
      "zachet - settle debts between firms by offset\n"
      "\n"
      "usage: zachet [-f FILE]            the dialogue, in a terminal\n";
  for (const Command& command : kCommands) {
    text += "       zachet ";
    text += command.name;
    text += ' ';
    text += command.synopsis;
    text += '\n';
  }
  text +=
      "       zachet --list | --count DEBTOR AMOUNT   (older names of list, count)\n"
      "       zachet [COMMAND] --help | --version\n"
      "       zachet help [COMMAND]              (the same as --help)\n"
      "\n"
      "Commands:\n";
  for (const Command& command : kCommands) {
    std::string line = "  ";
    line += command.name;
    // Summaries start after ten characters: "  list" has six and gets four spaces. Resize also
    // cuts, so a name over eight characters would lose its end, and one of exactly eight would
    // touch its summary.
    line.resize(10, ' ');
    line += command.summary;
    text += line;
    text += '\n';
  }
  text += "\nOptions of every command:\n";
  text += kOptions;
  text += '\n';
  text += kArguments;
  text += '\n';
  text += kDialogue;
  text += '\n';
  text += exit_status::kTable;
  return text;
}

std::string command_help(const Command& command) {
  std::string text = "usage: zachet ";
  text += command.name;
  text += ' ';
  text += command.synopsis;
  text += "\n\n";
  std::string summary(command.summary);
  // The table's summary serves as a list line too, so the capital goes into a copy. The test is
  // plain ASCII and leaves other first characters as they are.
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z')
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');  // a sentence of its own here
  text += summary;
  // The full stop is added here, so a summary in the table must not end with one.
  text += ".\n\n";
  // kOptions follows with no blank line, so a description that is not empty has to end with a
  // newline; option lines at its end run on into these.
  text += command.description;
  text += kOptions;
  if (command.synopsis.find("DEBTOR AMOUNT") != std::string_view::npos) {
    text += '\n';
    text += kArguments;
  }
  text += '\n';
  text += exit_status::kTable;
  return text;
}

}  // namespace zachet::cli
