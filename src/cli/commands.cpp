#include "cli/commands.h"

#include <string>

#include "cli/batch_listing.h"
#include "cli/clear_command.h"
#include "cli/exit_status.h"
#include "cli/ledger_check_command.h"

namespace zachet::cli {

namespace {

int run_list(const CommandLine& command, BatchRun& where) {
  return run_batch_listing(BatchOutput::list, command.debtor, command.amount, where.files,
                           where.out, where.errors, command.ledger.c_str());
}

int run_count(const CommandLine& command, BatchRun& where) {
  return run_batch_listing(BatchOutput::count, command.debtor, command.amount, where.files,
                           where.out, where.errors, command.ledger.c_str());
}

int run_check(const CommandLine& command, BatchRun& where) {
  return run_ledger_check(command.ledger.c_str(), command.strict, where.files, where.out,
                          where.errors);
}

int run_clear(const CommandLine& command, BatchRun& where) {
  return run_clear_command(command.ledger.c_str(), command.post, where.files, where.out,
                           where.errors);
}

constexpr Command kCommands[] = {
    {"list",
     Mode::list,
     {.debtor_and_amount = true},
     "[-f FILE] DEBTOR AMOUNT",
     "print every chain from DEBTOR, as the dialogue numbers them",
     "Loads the ledger, searches as the dialogue does and prints every chain in\n"
     "the dialogue's numbering, one per line in UTF-8: the number, a tab, the\n"
     "sum, then a tab before each name, from the firm that owes nothing to\n"
     "DEBTOR. Chains are printed as they are found. The ledger is never written.\n",
     run_list},
    {"count",
     Mode::count,
     {.debtor_and_amount = true},
     "[-f FILE] DEBTOR AMOUNT",
     "print the number of chains and of names in them",
     "The search of list; prints the number of chains and the total number of\n"
     "names over all chains, separated by a blank.\n",
     run_count},
    {"check",
     Mode::check,
     {.strict = true},
     "[-f FILE] [--strict]",
     "report every problem of the ledger, then a summary",
     "Reads the ledger as the dialogue does, but goes on past each error. Every\n"
     "line the dialogue would stop at is reported as\n"
     "    FILE:LINE:COLUMN: error NUMBER: text\n"
     "with the dialogue's error number; then warnings in the same form: text\n"
     "after \")\", names in UTF-8 or Windows-1251 rather than code page 866 (with\n"
     "the iconv command that converts them), a firm owing itself, the same debt\n"
     "twice, names that differ only in letter case, \xD1\x91/\xD0\xB5 or blanks at the ends.\n"
     "The last line counts debts, firms, zero debts, errors and warnings.\n"
     "Exit status 0 when the dialogue would load the ledger, 6 when it would not.\n"
     "\n"
     "  --strict   warnings count as errors for the exit status\n",
     run_check},
    {"clear",
     Mode::clear,
     {.post = true},
     "[-f FILE] [--post]",
     "cancel every cycle of debts at once, as much as possible",
     "Wherever debts run round a cycle (A owes B, B owes C, C owes A), the same\n"
     "amount can be cancelled on each of them and no firm's net position (what\n"
     "it is owed less what it owes) changes. This cancels along all cycles at\n"
     "once, the largest total the ledger allows. Only positive debts between\n"
     "two firms take part; the summary counts the zero, negative and self debts\n"
     "left out. Prints one line per debt that changes, in ledger order, in\n"
     "UTF-8: debtor, creditor, the debt before, the amount cancelled and the\n"
     "debt after, separated by tabs; then the totals, a self-check of every\n"
     "firm's net position, and a last line on the file. The same ledger gives\n"
     "the same output on every run. Without --post nothing is written.\n"
     "Exit status 70 if the self-check fails; nothing is written then.\n"
     "\n"
     "  --post     save the cancellations first: every debt keeps its line, one\n"
     "             cancelled in full stays with the amount 0; error 2003 (status\n"
     "             211), nothing written, if the file changed since it was read\n",
     run_clear},
};

constexpr const char kOptions[] =
    "  -f FILE    the ledger (default: db.txt in the current folder)\n"
    "  -h, --help this help\n";

constexpr const char kArguments[] =
    "DEBTOR is UTF-8, with a code page 866 byte for every character (one\n"
    "that begins with - goes after --); AMOUNT is an integer from -32768 to\n"
    "32767 as the dialogue reads it (-5 is an amount). A DEBTOR the ledger\n"
    "does not name gives exit status 4 and up to three names near it.\n";

constexpr const char kDialogue[] =
    "Without a command, in a terminal of at least 80x25 in the folder that\n"
    "holds the ledger \"db.txt\" (code page 866): type the first debtor and the\n"
    "largest amount; the program lists every chain of debts from that debtor\n"
    "to a firm that owes nothing, and offsets the chain whose number you type.\n"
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

std::span<const Command> commands() {
  return kCommands;
}

std::string program_help_text() {
  std::string text =
      "zachet - settle debts between firms by offset\n"
      "\n"
      "usage: zachet                      the dialogue, in a terminal\n";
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
      "\n"
      "Commands:\n";
  for (const Command& command : kCommands) {
    std::string line = "  ";
    line += command.name;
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
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z')
    summary[0] = static_cast<char>(summary[0] - 'a' + 'A');  // a sentence of its own here
  text += summary;
  text += ".\n\n";
  text += command.description;
  text += kOptions;
  if (command.takes.debtor_and_amount) {
    text += '\n';
    text += kArguments;
  }
  text += '\n';
  text += exit_status::kTable;
  return text;
}

int run_command(const CommandLine& command, BatchRun& where) {
  for (const Command& entry : kCommands)
    if (entry.mode == command.mode) return entry.run(command, where);
  return exit_status::kUsage;  // the parser names only commands of the table
}

}  // namespace zachet::cli
