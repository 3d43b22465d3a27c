#include "cli/commands.h"

#include <string>

#include "base/exit_status.h"
#include "cli/batch_listing.h"
#include "cli/clear_command.h"
#include "cli/export_command.h"
#include "cli/firms_command.h"
#include "cli/import_command.h"
#include "cli/ledger_check_command.h"
#include "cli/post_command.h"

namespace zachet::cli {

namespace {

int run_list(const CommandLine& command, BatchRun& where) {
  return run_batch_listing(BatchOutput::list, command.debtor, command.amount, where.files,
                           where.out, where.errors, command.ledger.c_str(), where.threads);
}

int run_count(const CommandLine& command, BatchRun& where) {
  return run_batch_listing(BatchOutput::count, command.debtor, command.amount, where.files,
                           where.out, where.errors, command.ledger.c_str(), where.threads);
}

int run_check(const CommandLine& command, BatchRun& where) {
  return run_ledger_check(command.ledger.c_str(), command.strict, command.max_errors, where.files,
                          where.out, where.errors);
}

int run_clear(const CommandLine& command, BatchRun& where) {
  return run_clear_command(command.ledger.c_str(), command.post, where.files, where.out,
                           where.errors);
}

int run_firms_command(const CommandLine& command, BatchRun& where) {
  return run_firms(command.ledger.c_str(), command.firm_order, where.files, where.out,
                   where.errors);
}

int run_post_command(const CommandLine& command, BatchRun& where) {
  return run_post(command, where.files, where.out, where.errors);
}

int run_export_command(const CommandLine& command, BatchRun& where) {
  return run_export(command.ledger.c_str(), command.sheet, command.sheet_format, where.files,
                    where.out, where.errors);
}

int run_import_command(const CommandLine& command, BatchRun& where) {
  return run_import(command.ledger.c_str(), command.sheet.c_str(), command.sheet_format.separator,
                    command.replace, where.files, where.out, where.errors);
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
     {.strict = true, .max_errors = true},
     "[-f FILE] [--strict] [--max-errors N]",
     "report every problem of the ledger, then a summary",
     "Reads the ledger as the dialogue does, but goes on past each error. Every\n"
     "line the dialogue would stop at is reported as\n"
     "    FILE:LINE:COLUMN: error NUMBER: text\n"
     "with the dialogue's error number; then warnings in the same form: text\n"
     "after \")\", names in UTF-8 or Windows-1251 rather than code page 866 (with\n"
     "the iconv command that converts them), a firm owing itself, the same debt\n"
     "twice, names that differ only in letter case, \xD1\x91/\xD0\xB5 or blanks at the ends.\n"
     "A line that loads but that a save would write longer than 43,800 bytes\n"
     "(its CR LF included) is error 2001: no save of the ledger could succeed.\n"
     "The last line counts debts, firms, zero debts, errors and warnings.\n"
     "Only a regular file is read (error 1027 otherwise).\n"
     "Exit status 0 when the dialogue would load and save the ledger, 6 when not.\n"
     "\n"
     "  --strict        warnings count as errors for the exit status\n"
     "  --max-errors N  stop after N errors (default 100; 0: never), with a\n"
     "                  line saying how many lines were not read\n",
     run_check},
    {"firms",
     Mode::firms,
     {.sort = true},
     "[-f FILE] [--sort name|net|owes]",
     "print every firm with what it owes and is owed",
     "Prints a header line, then one line per firm of the ledger in UTF-8, its\n"
     "fields separated by tabs: the firm, what it owes, what it is owed, the net\n"
     "(owed less owes) and the number of its debts. Firms come in the order\n"
     "the ledger first names them. The ledger is never written.\n"
     "\n"
     "  --sort name   by the names' code page 866 bytes\n"
     "  --sort net    the largest net first\n"
     "  --sort owes   the largest debtor first\n",
     run_firms_command},
    {"post",
     Mode::post,
     {.debtor_and_amount = true, .chain = true},
     "[-f FILE] DEBTOR AMOUNT N [--expect NAMES] [--dry-run]",
     "offset chain N of list's numbering, as the dialogue does",
     "Offsets chain N of the numbering list prints for DEBTOR and AMOUNT, as\n"
     "the dialogue does when its number is typed: every debt on it is reduced\n"
     "by the chain's sum and moved to the front of the ledger, which is\n"
     "rewritten only while it is as this command read it (error 2003\n"
     "otherwise). Prints the chain as list does: N, the sum posted, the names.\n"
     "Posting renumbers the chains: a script that posts several chains of one\n"
     "listing gives each its names with --expect.\n"
     "Exit status 5, nothing written, when there is no chain N, when it is not\n"
     "the chain expected, or when its offset is refused (a debt would leave\n"
     "-32768..32767).\n"
     "\n"
     "  --expect NAMES  post only if chain N has these names, as list prints\n"
     "                  them: tab-separated, from the firm that owes nothing\n"
     "  --dry-run       print each line the post rewrites, before and after\n"
     "                  (before/after, a tab, its line number, a tab, the line);\n"
     "                  the ledger is not written\n",
     run_post_command},
    {"export",
     Mode::export_sheet,
     {.sheet_out = true},
     "[-f FILE] [-o FILE.csv] [--separator SEP] [--bom] [--raw]",
     "write the ledger as a CSV sheet",
     "Writes the ledger as CSV (RFC 4180) in UTF-8 to standard output: a header\n"
     "row debtor,amount,creditor, then one row per debt in ledger order, rows\n"
     "ended by CR LF, names always quoted, control bytes as the glyphs list\n"
     "prints. A name that begins with =, +, - or @ (after any ') gets a ' before\n"
     "it, so that no spreadsheet runs it as a formula; import takes it away.\n"
     "Text behind a fact's \")\" is not exported: each line that has some is\n"
     "named on standard error. The ledger is never written.\n"
     "\n"
     "  -o FILE.csv      write the sheet to this file instead, replacing it\n"
     "                   whole or not at all\n"
     "  --separator SEP  ',' (the default) or ';', which spreadsheets set up\n"
     "                   for Russian expect\n"
     "  --bom            begin with a UTF-8 byte-order mark, so that spreadsheet\n"
     "                   programs take the sheet as UTF-8\n"
     "  --raw            names as they are, without the ' before a formula\n",
     run_export_command},
    {"import",
     Mode::import_sheet,
     {.sheet_in = true},
     "[-f FILE] FILE.csv [--separator SEP] [--replace]",
     "make the ledger from a CSV sheet",
     "Reads a sheet in the form export writes (a byte-order mark is skipped,\n"
     "the header row is needed) and checks every row: three fields, names with\n"
     "a code page 866 byte for every character, an amount of an optional - and\n"
     "digits within -32768..32767. A ' before a name that begins with =, +, -\n"
     "or @ (after any ') is taken away, as export puts it there. Each problem\n"
     "is one line on standard error,\n"
     "    zachet: FILE.csv: row 5: the amount is outside -32768..32767\n"
     "and exit status 7, nothing written. When every row is good the ledger is\n"
     "written whole by the dialogue's save. A sheet export wrote gives back the\n"
     "very same ledger, byte for byte.\n"
     "\n"
     "  --separator SEP  ',' (the default) or ';'\n"
     "  --replace        replace a ledger that is there (otherwise refused,\n"
     "                   exit status 2); only while it is as this command read\n"
     "                   it (error 2003 otherwise)\n",
     run_import_command},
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
