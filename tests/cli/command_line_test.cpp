/*
 * Checks how an argument list becomes a ParsedLine, whichever command it asks for. parse puts the
 * program name in front, calls parse_command_line and hands the result to flattened, which copies
 * the values of the command's own argument type into one CommandLine. The tests then compare plain
 * fields for accepted lines, and the exact texts for most refusals, for help and for the guesses
 * at mistyped words. Fields a command does not set keep their defaults, which some tables compare
 * too.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/clear_command.h"
#include "cli/commands.h"
#include "cli/export_command.h"
#include "cli/firms_command.h"
#include "cli/import_command.h"
#include "cli/list_command.h"
#include "cli/post_command.h"

namespace zachet::cli {
namespace {

// What the parse asks for, one name per command of the table.
enum class Mode {
  interactive,
  help,
  version,
  list,
  count,
  check,
  firms,
  post,
  // The suffix is needed here: export is a C++ keyword and cannot name an enumerator.
  export_sheet,
  import_sheet,
  clear,
  usage_error,
  completion,
};

// The parse flattened, every command's values in one place, so that each
// case reads whichever it is about.
struct CommandLine {
  Mode mode = Mode::interactive;
  // Filled for usage_error alone, and empty for an accepted line; many tests print it when a mode
  // is not the expected one.
  std::string problem;
  std::string help;
  // Empty when the dialogue is asked for without -f, while a command without -f has db.txt here.
  std::string ledger;
  std::string debtor;
  std::int16_t amount = 0;
  bool strict = false;
  std::size_t max_errors = 0;
  bool post = false;
  sheets::FirmOrder firm_order = sheets::FirmOrder::appearance;
  std::int64_t chain_number = 0;
  // Without --expect there is no value at all, which differs from an empty text.
  std::optional<std::string> expected_chain;
  bool dry_run = false;
  std::string sheet;
  sheets::CsvFormat sheet_format;
  bool replace = false;
};

// Gives the arguments if the line holds a command of just this argument type, and null for another
// type or for no command, since dynamic_cast passes a null pointer through. The pointer leads into
// line.command, so it is good only as long as the line lives.
template <class Arguments>
const Arguments* arguments_of(const ParsedLine& line) {
  const auto* invocation = dynamic_cast<const InvocationOf<Arguments>*>(line.command.get());
  return invocation ? &invocation->arguments() : nullptr;
}

CommandLine flattened(const ParsedLine& line) {
  CommandLine command;
  switch (line.kind) {
    case ParsedLine::Kind::dialogue:
      command.ledger = line.ledger;
      return command;
    case ParsedLine::Kind::help:
      command.mode = Mode::help;
      command.help = line.text;
      return command;
    case ParsedLine::Kind::version:
      command.mode = Mode::version;
      return command;
    case ParsedLine::Kind::usage_error:
      command.mode = Mode::usage_error;
      command.problem = line.text;
      return command;
    case ParsedLine::Kind::completion:
      command.mode = Mode::completion;
      return command;
    case ParsedLine::Kind::command:
      break;
  }
  // entry and command are read only past the switch: the other kinds have returned by now, and
  // nothing here relies on those pointers being set for them.
  const std::string_view name = line.entry->name;
  if (const auto* a = arguments_of<ListArguments>(line)) {
    // list and count share ListArguments, so the type alone cannot tell them apart; the name in
    // the command table does. It is list for --list as well, as the tests below expect.
    command.mode = name == "list" ? Mode::list : Mode::count;
    command.ledger = a->ledger;
    command.debtor = a->debtor;
    command.amount = a->amount;
  } else if (const auto* c = arguments_of<CheckArguments>(line)) {
    command.mode = Mode::check;
    command.ledger = c->ledger;
    command.strict = c->strict;
    command.max_errors = c->max_errors;
  } else if (const auto* f = arguments_of<FirmsArguments>(line)) {
    command.mode = Mode::firms;
    command.ledger = f->ledger;
    command.firm_order = f->firm_order;
  } else if (const auto* p = arguments_of<PostArguments>(line)) {
    command.mode = Mode::post;
    command.ledger = p->ledger;
    command.debtor = p->debtor;
    command.amount = p->amount;
    command.chain_number = p->chain_number;
    command.expected_chain = p->expected_chain;
    command.dry_run = p->dry_run;
  } else if (const auto* e = arguments_of<ExportArguments>(line)) {
    command.mode = Mode::export_sheet;
    command.ledger = e->ledger;
    command.sheet = e->sheet;
    command.sheet_format = e->sheet_format;
  } else if (const auto* i = arguments_of<ImportArguments>(line)) {
    command.mode = Mode::import_sheet;
    command.ledger = i->ledger;
    command.sheet = i->sheet;
    command.sheet_format.separator = i->reading.separator;
    command.replace = i->replace;
  } else if (const auto* k = arguments_of<ClearArguments>(line)) {
    command.mode = Mode::clear;
    command.ledger = k->ledger;
    command.post = k->post;
  }
  // A command whose argument type has no branch above would come out as interactive with default
  // fields, so a new command needs a branch before its accepted forms can be tested.
  return command;
}

// args is taken by value, as the program name goes in front of it: argv[0] is the program, not an
// argument. The array has no closing null pointer, so the parser must go by the count. Flattening
// before the return copies the texts into strings, so the result does not depend on args, which
// ends with this call.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zachet");
  return flattened(parse_command_line(static_cast<int>(args.size()), args.data()));
}

TEST(CommandLine, Modes) {
  EXPECT_EQ(parse({}).mode, Mode::interactive);
  EXPECT_EQ(parse({}).ledger, "");  // db.txt
  const CommandLine other = parse({"-f", "other ledger.txt"});
  EXPECT_EQ(other.mode, Mode::interactive);
  EXPECT_EQ(other.ledger, "other ledger.txt");
  EXPECT_EQ(parse({"--help"}).mode, Mode::help);
  EXPECT_EQ(parse({"-h"}).mode, Mode::help);
  EXPECT_EQ(parse({"--version"}).mode, Mode::version);

  const CommandLine list = parse({"--list", "Альфа", "-5"});
  EXPECT_EQ(list.mode, Mode::list);
  // The debtor is kept in code page 866: five bytes, where the argument had ten in UTF-8.
  EXPECT_EQ(list.debtor, "\x80\xAB\xEC\xE4\xA0");
  EXPECT_EQ(list.amount, -5);
  const CommandLine count = parse({"--count", "A", " 12 "});
  EXPECT_EQ(count.mode, Mode::count);
  // Blanks around an amount are let through; a plus sign is not, as the next test shows.
  EXPECT_EQ(count.amount, 12);
}

TEST(CommandLine, Refusals) {
  // Here any non-empty problem will do; the exact texts are compared further down. 32768 is one
  // above what 16 bits with a sign hold, and the euro sign is good UTF-8 but has no byte in code
  // page 866.
  const std::vector<std::vector<const char*>> cases = {
      {"--list"},
      {"--list", "A"},
      {"--list", "A", "5", "x"},
      {"--list", "A", "+5"},
      {"--list", "A", "32768"},
      {"--count", "A", "12x"},
      {"--list", "€", "5"},
      {"--list", "\xFF", "5"},
      {"--bogus"},
      {"--help", "x"},
      {"db.txt"},
  };
  for (const auto& args : cases) {
    const CommandLine command = parse(args);
    EXPECT_EQ(command.mode, Mode::usage_error) << args[0];
    EXPECT_FALSE(command.problem.empty());
  }
}

TEST(CommandLine, DebtorMustBeWellFormedUtf8) {
  // An overlong form spells a character in more bytes than it needs: C1 93 carries the bits of
  // 0x53, so a lax decoder would take the second row for Start. ED A0 80 is a surrogate, D0 a
  // first byte without its second, and FF occurs nowhere in UTF-8. The last row is well formed, so
  // it gets another text: the code page lacks it.
  const struct {
    const char* debtor;
    const char* problem;  // empty: accepted
  } cases[] = {
      {"Start", ""},
      {"\xC1\x93tart", "DEBTOR is not valid UTF-8"},  // overlong S
      {"\xE0\x81\x93tart", "DEBTOR is not valid UTF-8"},
      {"\xF0\x80\x81\x93tart", "DEBTOR is not valid UTF-8"},
      {"\xC0\x80", "DEBTOR is not valid UTF-8"},  // an overlong zero byte
      {"A\xED\xA0\x80", "DEBTOR is not valid UTF-8"},
      {"\xFF", "DEBTOR is not valid UTF-8"},
      {"\xD0", "DEBTOR is not valid UTF-8"},
      {"€", "DEBTOR has a character without a CP866 byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debtor);
    const CommandLine command = parse({"--list", c.debtor, "5"});
    EXPECT_EQ(command.problem, c.problem);
    EXPECT_EQ(command.mode, *c.problem == '\0' ? Mode::list : Mode::usage_error);
  }
}

TEST(CommandLine, SubcommandsAndTheirArguments) {
  // -f may stand before or after the other arguments and takes the next one whatever it looks
  // like, so -x is a file name. After -- everything is positional, which lets list take the debtor
  // -A; a command name behind the command is an ordinary debtor.
  const struct {
    std::vector<const char*> args;
    Mode mode;
    std::string ledger;
    bool strict;
    std::string debtor;
    std::int16_t amount;
  } cases[] = {
      {{"list", "Альфа", "1000"}, Mode::list, "db.txt", false, "\x80\xAB\xEC\xE4\xA0", 1000},
      {{"count", "A", "-5"}, Mode::count, "db.txt", false, "A", -5},
      {{"list", "-f", "other.txt", "A", "5"}, Mode::list, "other.txt", false, "A", 5},
      {{"list", "A", "5", "-f", "x y.txt"}, Mode::list, "x y.txt", false, "A", 5},
      {{"count", "-f", "-x", "A", "5"}, Mode::count, "-x", false, "A", 5},
      {{"list", "--", "-A", "-5"}, Mode::list, "db.txt", false, "-A", -5},
      {{"--list", "-A", "5"}, Mode::list, "db.txt", false, "-A", 5},  // as it always was
      {{"--list", "-f", "x", "A", "5"}, Mode::list, "x", false, "A", 5},
      {{"--count", "list", "5"}, Mode::count, "db.txt", false, "list", 5},
      {{"list", "count", "5"}, Mode::list, "db.txt", false, "count", 5},
      {{"check"}, Mode::check, "db.txt", false, "", 0},
      {{"check", "--strict", "-f", "l.txt"}, Mode::check, "l.txt", true, "", 0},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, c.mode) << command.problem;
    EXPECT_EQ(command.ledger, c.ledger);
    EXPECT_EQ(command.strict, c.strict);
    EXPECT_EQ(command.debtor, c.debtor);
    EXPECT_EQ(command.amount, c.amount);
  }
}

TEST(CommandLine, TheArgumentsOfFirmsPostExportAndImport) {
  const CommandLine post =
      parse({"post", "-f", "l.txt", "Альфа", "-5", "2", "--expect", "Фобос\tАльфа", "--dry-run"});
  ASSERT_EQ(post.mode, Mode::post) << post.problem;
  EXPECT_EQ(post.ledger, "l.txt");
  EXPECT_EQ(post.debtor, "\x80\xAB\xEC\xE4\xA0");
  EXPECT_EQ(post.amount, -5);
  EXPECT_EQ(post.chain_number, 2);
  // The expected chain stays UTF-8 as given, unlike the debtor, which is converted.
  EXPECT_EQ(post.expected_chain, "Фобос\tАльфа");
  EXPECT_TRUE(post.dry_run);
  // Behind -- both -A and -1 are read by position, not as options.
  const CommandLine plain = parse({"post", "--", "-A", "5", "-1"});
  ASSERT_EQ(plain.mode, Mode::post) << plain.problem;
  EXPECT_EQ(plain.debtor, "-A");
  EXPECT_EQ(plain.chain_number, -1);  // names no chain: the ledger's answer, status 5
  EXPECT_FALSE(plain.expected_chain.has_value());
  EXPECT_FALSE(plain.dry_run);

  // A value may follow its option as the next argument or after an equals sign. Without --sort the
  // order is that of appearance.
  const struct {
    std::vector<const char*> args;
    Mode mode;
    sheets::FirmOrder order;
  } orders[] = {
      {{"firms"}, Mode::firms, sheets::FirmOrder::appearance},
      {{"firms", "--sort", "name"}, Mode::firms, sheets::FirmOrder::name},
      {{"firms", "--sort", "net", "-f", "x"}, Mode::firms, sheets::FirmOrder::net},
      {{"firms", "--sort=owes"}, Mode::firms, sheets::FirmOrder::owes},
  };
  for (const auto& c : orders) {
    const CommandLine firms = parse(c.args);
    EXPECT_EQ(firms.mode, c.mode) << firms.problem;
    EXPECT_EQ(firms.firm_order, c.order);
  }

  const CommandLine out = parse({"export", "-o", "s.csv", "--separator", ";", "--bom"});
  ASSERT_EQ(out.mode, Mode::export_sheet) << out.problem;
  EXPECT_EQ(out.sheet, "s.csv");
  EXPECT_EQ(out.sheet_format.separator, sheets::Separator::semicolon);
  EXPECT_TRUE(out.sheet_format.byte_order_mark);
  // No -o leaves the name empty, which stands for standard output; the comma is the default
  // separator.
  const CommandLine to_standard_output = parse({"export"});
  EXPECT_EQ(to_standard_output.sheet, "");
  EXPECT_EQ(to_standard_output.sheet_format.separator, sheets::Separator::comma);

  const CommandLine in = parse({"import", "--replace", "s.csv", "--separator", ","});
  ASSERT_EQ(in.mode, Mode::import_sheet) << in.problem;
  EXPECT_EQ(in.sheet, "s.csv");
  EXPECT_TRUE(in.replace);
  EXPECT_EQ(in.sheet_format.separator, sheets::Separator::comma);
}

TEST(CommandLine, RefusalsOfFirmsPostExportAndImport) {
  // An option that another command has, such as --bom for firms, is refused as an unexpected
  // argument, without a guess at a similar one. Twenty nines do not fit the 64 bits of N and get
  // the same text as a number with a letter in it.
  const struct {
    std::vector<const char*> args;
    std::string problem;
  } cases[] = {
      {{"post", "A", "5", "1", "2"}, "unexpected argument '2'"},
      {{"post", "A", "5", "1x"}, "N must be a whole number"},
      {{"post", "A", "5", "99999999999999999999"}, "N must be a whole number"},
      {{"post", "A", "x", "1"}, "AMOUNT must be an integer from -32768 to 32767"},
      {{"post", "A", "5", "1", "--expect", "\xC0\x80"}, "--expect is not valid UTF-8"},
      {{"list", "A", "5", "--dry-run"}, "unexpected argument '--dry-run'"},
      {{"firms", "--sort", "debts"}, "--sort must be name, net or owes"},
      {{"firms", "--bom"}, "unexpected argument '--bom'"},
      {{"export", "--separator", "|"}, "--separator must be ',', ';' or tab"},
      {{"export", "--replace"}, "unexpected argument '--replace'"},
      {{"export", "s.csv"}, "unexpected argument 's.csv'"},
      {{"import"}, "import needs FILE.csv"},
      {{"import", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
      {{"import", "a.csv", "-o", "b.csv"}, "unexpected argument '-o'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, Mode::usage_error);
    EXPECT_EQ(command.problem, c.problem);
  }
}

TEST(CommandLine, EachRefusalSaysWhatIsWrongInOneLine) {
  // -f without a command opens the dialogue on that file, so in front of a command it gets a hint
  // at the right place. --count is named as it was typed. list refuses the debtor -A that --list
  // takes, because list reads it as an option; with -- it passes. An empty name after -f is
  // refused, as an empty ledger already means the default.
  const struct {
    std::vector<const char*> args;
    std::string problem;
  } cases[] = {
      {{"list", "A"}, "list needs DEBTOR and AMOUNT"},
      {{"--count"}, "--count needs DEBTOR and AMOUNT"},
      {{"list", "A", "5", "6"}, "unexpected argument '6'"},
      {{"check", "db.txt"}, "unexpected argument 'db.txt'"},
      {{"check", "--bogus"}, "unexpected argument '--bogus'"},
      {{"list", "--strict", "A", "5"}, "unexpected argument '--strict'"},
      {{"-f", "x", "check"}, "-f FILE goes after the command's name (zachet check -f FILE ...)"},
      {{"-f", "x", "--version"}, "--version goes alone"},
      {{"-f", ""}, "-f needs a file name"},
      {{"transfer", "A", "5"}, "unexpected argument 'transfer'"},
      {{"post", "A", "5"}, "post needs DEBTOR, AMOUNT and N or --chain LINE"},
      {{"post", "A", "5", "--chain", "B\tA", "--expect", "B\tA"},
       "--chain names the chain: --expect is not given with it"},
      {{"best", "A"}, "best needs DEBTOR and AMOUNT"},
      {{"best", "A", "5", "-n", "x"}, "-n must be a whole number from 1 up"},
      {{"best", "A", "5", "--max-firms", "0"}, "--max-firms must be a whole number from 1 up"},
      {{"count", "A", "5", "--limit", "+3"}, "--limit must be a whole number from 1 up"},
      {{"list", "A", "x"}, "AMOUNT must be an integer from -32768 to 32767"},
      {{"list", "-A", "5"}, "unexpected argument '-A'"},
      {{"--version", "check"}, "--version goes alone"},
      {{"--help", "--version"}, "--help and --version go alone"},
      {{"--"}, "no command given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, Mode::usage_error);
    EXPECT_EQ(command.problem, c.problem);
  }
  // The parser's own messages come through as one line.
  const CommandLine no_file = parse({"check", "-f"});
  // This text is the option parser's, so the test asks only that it names -f and stays on one
  // line.
  EXPECT_EQ(no_file.mode, Mode::usage_error);
  EXPECT_NE(no_file.problem.find("-f"), std::string::npos) << no_file.problem;
  EXPECT_EQ(no_file.problem.find('\n'), std::string::npos) << no_file.problem;
}

TEST(CommandLine, HelpForTheProgramAndForEachCommand) {
  const CommandLine program = parse({"--help"});
  ASSERT_EQ(program.mode, Mode::help);
  EXPECT_TRUE(program.help.starts_with("zachet - ")) << program.help;
  EXPECT_NE(program.help.find("Exit status:"), std::string::npos);
  // Running over the command table covers a new command without a change here, as long as both
  // help texts build the usage line from its name and synopsis.
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    const std::string usage =
        "zachet " + std::string(command.name) + " " + std::string(command.synopsis) + "\n";
    EXPECT_NE(program.help.find(usage), std::string::npos) << program.help;
    for (const char* asked : {"--help", "-h"}) {
      // The parser needs zero-terminated text, which a string provides; it lives until parse has
      // returned.
      const std::string name(command.name);
      const CommandLine one = parse({name.c_str(), asked});
      ASSERT_EQ(one.mode, Mode::help);
      EXPECT_TRUE(one.help.starts_with("usage: " + usage)) << one.help;
      EXPECT_NE(one.help.find("Exit status:"), std::string::npos);
    }
  }
}

// A mistyped command or long option is named with the nearest one within
// two edits; nothing near, the plain refusal. Short options are never
// guessed at: one letter is near every other.
TEST(CommandLine, AMistypedCommandOrOptionNamesTheNearestOne) {
  // Two swapped letters cost two edits when counted as replacements, so lsit still reaches list.
  // The value after an equals sign is left off before comparing, as --max-erors=5 shows. transfer
  // and --everything are too far from anything and get the plain refusal; behind help, an unknown
  // name gets a text of its own.
  const struct {
    std::vector<const char*> args;
    std::string problem;
  } cases[] = {
      {{"lsit", "A", "5"}, "no command \"lsit\"; did you mean \"list\"?"},
      {{"chek"}, "no command \"chek\"; did you mean \"check\"?"},
      {{"exprot", "-o", "s.csv"}, "no command \"exprot\"; did you mean \"export\"?"},
      {{"hlep"}, "no command \"hlep\"; did you mean \"help\"?"},
      {{"--hepl"}, "no option \"--hepl\"; did you mean \"--help\"?"},
      {{"--lst", "A", "5"}, "no option \"--lst\"; did you mean \"--list\"?"},
      {{"check", "--strcit"}, "no option \"--strcit\"; did you mean \"--strict\"?"},
      {{"check", "--max-erors=5"}, "no option \"--max-erors\"; did you mean \"--max-errors\"?"},
      {{"export", "--separtor", ";"}, "no option \"--separtor\"; did you mean \"--separator\"?"},
      {{"post", "A", "5", "1", "--dryrun"}, "no option \"--dryrun\"; did you mean \"--dry-run\"?"},
      {{"firms", "--srot", "net"}, "no option \"--srot\"; did you mean \"--sort\"?"},
      {{"export", "-O", "s.csv"}, "unexpected argument '-O'"},
      {{"transfer", "A", "5"}, "unexpected argument 'transfer'"},
      {{"check", "--everything"}, "unexpected argument '--everything'"},
      {{"help", "lsit"}, "no command \"lsit\"; did you mean \"list\"?"},
      {{"help", "transfer"}, "no command \"transfer\""},
      {{"help", "list", "count"}, "unexpected argument 'count'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, Mode::usage_error);
    EXPECT_EQ(command.problem, c.problem);
  }
}

TEST(CommandLine, HelpAsACommandGivesTheTextsOfHelpAsAnOption) {
  EXPECT_EQ(parse({"help"}).help, parse({"--help"}).help);
  EXPECT_EQ(parse({"help"}).mode, Mode::help);
  for (const Command& command : commands()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    const CommandLine asked = parse({"help", name.c_str()});
    EXPECT_EQ(asked.mode, Mode::help);
    EXPECT_EQ(asked.help, parse({name.c_str(), "--help"}).help);
  }
  // As an argument it is a name like any other.
  EXPECT_EQ(parse({"list", "help", "5"}).debtor, "help");
}

TEST(CommandLine, ClearTakesOnlyTheFileAndPost) {
  const struct {
    std::vector<const char*> args;
    std::string ledger;
    bool post;
  } cases[] = {
      {{"clear"}, "db.txt", false},
      {{"clear", "--post"}, "db.txt", true},
      {{"clear", "--post", "-f", "l.txt"}, "l.txt", true},
      {{"clear", "-f", "x y.txt", "--post"}, "x y.txt", true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, Mode::clear) << command.problem;
    EXPECT_EQ(command.ledger, c.ledger);
    EXPECT_EQ(command.post, c.post);
  }
  // --posted is two deletions away from --post, so it gets a guess. The exact --post on check or
  // list gets none: it is a known option, only not one of theirs.
  const struct {
    std::vector<const char*> args;
    std::string problem;
  } refusals[] = {
      {{"clear", "db.txt"}, "unexpected argument 'db.txt'"},
      {{"clear", "--strict"}, "unexpected argument '--strict'"},
      {{"clear", "--posted"}, "no option \"--posted\"; did you mean \"--post\"?"},
      {{"check", "--post"}, "unexpected argument '--post'"},
      {{"list", "--post", "A", "5"}, "unexpected argument '--post'"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.problem);
    const CommandLine command = parse(c.args);
    EXPECT_EQ(command.mode, Mode::usage_error);
    EXPECT_EQ(command.problem, c.problem);
  }
}

}  // namespace
}  // namespace zachet::cli
