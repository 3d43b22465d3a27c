#include "cli/command_line.h"

#include <string_view>

#include "console/cp866.h"
#include "console/integer_text.h"

namespace zachet::cli {

const char kUsage[] =
    "usage: zachet [--help | --version]\n"
    "       zachet --list DEBTOR AMOUNT\n"
    "       zachet --count DEBTOR AMOUNT\n";

const char kHelp[] =
    "zachet - settle debts between firms by offset\n"
    "\n"
    "usage: zachet [--help | --version]\n"
    "       zachet --list DEBTOR AMOUNT\n"
    "       zachet --count DEBTOR AMOUNT\n"
    "\n"
    "Run in a terminal of at least 80x25 in the folder that holds the ledger\n"
    "\"db.txt\" (code page 866). Type the first debtor and the largest amount;\n"
    "the program lists every chain of debts from that debtor to a firm that\n"
    "owes nothing, and offsets the chain whose number you type.\n"
    "\n"
    "Keys: Enter ends an input; Esc abandons it (before the listing it ends\n"
    "the run); Left, Right, Home, End, Backspace and Delete edit it. Ctrl-Z\n"
    "at a key wait ends the listing or the run. Ctrl-\\ (the break key) ends\n"
    "the run at once; nothing is saved.\n"
    "\n"
    "Files: db.txt (the ledger, read and rewritten), TALVEN.ERR (optional\n"
    "texts of the error report), both in the current directory.\n"
    "ZACHET_MEMORY: the most MiB the chains may take (default: half the\n"
    "memory the process may use); past it the search stops with error 1007.\n"
    "\n"
    "Exit status: 0 after the dialogue or the break key; the error number\n"
    "modulo 256 after an error report (1027 gives 3); 1 when memory cannot\n"
    "be set up; 2 for bad arguments or when not run in a terminal.\n"
    "\n"
    "--list DEBTOR AMOUNT: without a screen, load db.txt, search as the\n"
    "dialogue does and print every chain in its numbering, one per line in\n"
    "UTF-8: the number, a tab, the sum, then a tab before each name. db.txt\n"
    "is never written. --count prints the number of chains and the total\n"
    "number of names. DEBTOR is UTF-8; AMOUNT is an integer as the dialogue\n"
    "reads it (-5 is an amount). Errors: one line on standard error, with the\n"
    "exit status of the dialogue; a device failure counts as cancelled. A\n"
    "write to standard output that fails gives exit status 74.\n";

CommandLine parse_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  const std::string_view first = argv[1];
  CommandLine command;
  if (argc == 2 && (first == "--help" || first == "-h")) {
    command.mode = Mode::help;
    return command;
  }
  if (argc == 2 && first == "--version") {
    command.mode = Mode::version;
    return command;
  }
  if (first == "--list" || first == "--count") {
    if (argc != 4)
      return {Mode::usage_error, {}, 0, std::string(first) + " needs DEBTOR and AMOUNT"};
    if (!console::is_valid_utf8(argv[2]))
      return {Mode::usage_error, {}, 0, "DEBTOR is not valid UTF-8"};
    const auto debtor = console::cp866_from_utf8(argv[2]);
    if (!debtor) return {Mode::usage_error, {}, 0, "DEBTOR has a character without a CP866 byte"};
    const auto amount = console::parse_integer_text(argv[3]);
    if (!amount)
      return {Mode::usage_error, {}, 0, "AMOUNT must be an integer from -32768 to 32767"};
    return {first == "--list" ? Mode::list : Mode::count, *debtor, *amount, {}};
  }
  return {Mode::usage_error, {}, 0, "unexpected argument '" + std::string(first) + "'"};
}

}  // namespace zachet::cli
