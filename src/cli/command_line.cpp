/*
 * Turns argv into a ParsedLine. parse_command_line answers help and completion requests itself and
 * gives the rest to a Grammar, which builds a CLI11 parser from the table in commands(), runs it,
 * and then looks at the words left over, the chosen subcommand or the program's own options, in
 * that order. A problem on the way becomes a usage error, with a near name when there is one. The
 * values live in the Grammar and its invocations, and a chosen invocation is moved out, so a
 * Grammar parses one line and is done.
 */
#include "cli/command_line.h"

#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/grammar.h"
#include "ledger/firm_matching.h"

namespace zachet::cli {

namespace {

ParsedLine usage_error(std::string problem) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::usage_error;
  line.text = std::move(problem);
  return line;
}

ParsedLine help(std::string text) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::help;
  line.text = std::move(text);
  return line;
}

// The older form "--list DEBTOR AMOUNT" is the command "list"; with exactly
// its two values they are taken as they stand, a leading "-" included, as
// they always were.
std::vector<const char*> new_style(int argc, const char* const* argv) {
  std::vector<const char*> args(argv, argv + argc);
  if (argc < 2) return args;
  const std::string_view first = args[1];
  if (first != "--list" && first != "--count") return args;
  args[1] = first == "--list" ? "list" : "count";
  // Four words are the program, the option and its two values, so "--list -ABC 100" becomes "list
  // -- -ABC 100" and -ABC is not read as an option. With another count there may be options among
  // the words, so they go to the parser as they are.
  if (argc == 4) args.insert(args.begin() + 2, "--");
  return args;
}

// What the parser left over, less the "--" it keeps among it.
std::vector<std::string> left_over(const CLI::App& app) {
  std::vector<std::string> left = app.remaining();
  std::erase(left, "--");
  return left;
}

// One line, whatever the parser's message held.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const Command& command : commands()) names.emplace_back(command.name);
  // Not in the table, since help_line answers it, but it can be mistyped like the others.
  names.emplace_back("help");
  return names;
}

// "no command" with the nearest command, or nothing when none is near.
std::string no_command(std::string_view typed) {
  const std::string near = nearest_name(typed, command_names());
  if (near.empty()) return {};
  return "no command \"" + std::string(typed) + "\"; did you mean \"" + near + "\"?";
}

// A long option that is not there, with the nearest of `options`; nothing
// when none is near.
std::string no_option(std::string_view typed, std::span<const std::string> options) {
  // Without a "=", find gives npos and the whole word is the name; with one, "--sotr=net" is
  // compared as "--sotr".
  const std::string_view name = typed.substr(0, typed.find('='));
  const std::string near = nearest_name(name, options);
  if (near.empty()) return {};
  return "no option \"" + std::string(name) + "\"; did you mean \"" + near + "\"?";
}

// The first word left over: a near command or option named, when one is.
ParsedLine unexpected(const std::string& word, std::span<const std::string> options,
                      bool commands_here) {
  std::string problem;
  if (word.starts_with("--")) {
    problem = no_option(word, options);
  } else if (commands_here && !word.starts_with("-")) {
    problem = no_command(word);
  }
  if (problem.empty()) problem = "unexpected argument '" + word + "'";
  return usage_error(std::move(problem));
}

std::vector<std::string> program_long_options() {
  std::vector<std::string> options;
  for (const std::string_view option : Grammar::program_options())
    if (option.starts_with("--")) options.emplace_back(option);
  return options;
}

// zachet help [COMMAND]: the text --help prints.
ParsedLine help_line(int argc, const char* const* argv) {
  // The caller has seen argv[1], so argc is at least 2; past these two lines it is exactly 3 and
  // argv[2] exists.
  if (argc == 2) return help(program_help_text());
  if (argc > 3) return usage_error("unexpected argument '" + std::string(argv[3]) + "'");
  const std::string_view name = argv[2];
  if (const Command* command = find_command(name)) return help(command_help(*command));
  std::string problem = no_command(name);
  return usage_error(problem.empty() ? "no command \"" + std::string(name) + "\"" : problem);
}

}  // namespace

std::string nearest_name(std::string_view typed, std::span<const std::string> candidates) {
  constexpr std::size_t kFarthest = 2;
  std::string nearest;
  // One past the limit, so distances 0 to 2 can win and anything farther leaves the result empty.
  // The comparison is strict: of two equally near names the earlier candidate stays.
  std::size_t best = kFarthest + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = ledger::edit_distance_up_to(typed, candidate, kFarthest);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

std::vector<std::string> long_options(const CLI::App& app) {
  std::vector<std::string> options;
  for (const CLI::Option* option : app.get_options())
    for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
  return options;
}

std::span<const std::string_view> Grammar::program_options() {
  // Static, because the span outlives the call. "--list" and "--count" are no options of the
  // parser, as new_style has rewritten them by then; they stand here for suggestions and
  // completion.
  static constexpr std::string_view kOptions[] = {"-f",        "-h",     "--help",
                                                  "--version", "--list", "--count"};
  return kOptions;
}

Grammar::Grammar() {
  app_.set_help_flag();  // --help is ours: its text, and only alone
  app_.allow_extras();   // what is left over is refused in our words
  app_.require_subcommand(0, 1);
  app_.add_flag("-h,--help", program_help_);
  app_.add_flag("--version", version_);
  dialogue_ledger_ = app_.add_option("-f", ledger_)->type_name("FILE");
  for (const Command& entry : commands()) {
    CLI::App* sub = app_.add_subcommand(std::string(entry.name));
    sub->allow_extras();
    // One flag serves all the subcommands: at most one can be chosen, so it tells of that one.
    sub->add_flag("-h,--help", command_help_);
    // Stored first, so that define marks its completions in the entry that find hands out.
    Subcommand& defined =
        subcommands_.emplace_back(Subcommand{&entry, sub, CommandOptions(*sub), {}});
    defined.invocation = entry.define(defined.options);
  }
}

const Grammar::Subcommand* Grammar::find(std::string_view name) const {
  for (const Subcommand& sub : subcommands_)
    if (sub.entry->name == name) return &sub;
  return nullptr;
}

ParsedLine Grammar::parse(const std::vector<const char*>& args, std::string_view typed_name) {
  try {
    app_.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& problem) {
    return usage_error(one_line(problem.what()));
  }
  // A mistyped command matches no subcommand and is left over at the program's level, so this test
  // comes before the search for a parsed one.
  if (const auto left = left_over(app_); !left.empty())
    return unexpected(left.front(), program_long_options(), true);
  for (Subcommand& sub : subcommands_)
    if (sub.app->parsed()) return command_line(sub, typed_name);
  return program_line();
}

// No command: the dialogue on -f FILE, or --help or --version, alone.
ParsedLine Grammar::program_line() const {
  // Counted, because an empty ledger_ alone would not tell an empty file name from no -f at all.
  const bool ledger_given = dialogue_ledger_->count() > 0;
  if (ledger_given && !program_help_ && !version_) {
    if (ledger_.empty()) return usage_error("-f needs a file name");
    ParsedLine line;
    line.ledger = ledger_;
    return line;
  }
  if (ledger_given) return usage_error(version_ ? "--version goes alone" : "--help goes alone");
  // Equal flags are both set or both clear, and version_ tells which.
  if (program_help_ == version_)
    return usage_error(version_ ? "--help and --version go alone" : "no command given");
  if (program_help_) return help(program_help_text());
  ParsedLine line;
  line.kind = ParsedLine::Kind::version;
  return line;
}

ParsedLine Grammar::command_line(Subcommand& chosen, std::string_view typed_name) const {
  if (dialogue_ledger_->count() > 0)
    return usage_error("-f FILE goes after the command's name (zachet " +
                       std::string(chosen.entry->name) + " -f FILE ...)");
  // Help wins over leftover words and over check, on whichever side of the command it was typed.
  if (program_help_ || command_help_) return help(command_help(*chosen.entry));
  if (version_) return usage_error("--version goes alone");
  if (const auto left = left_over(*chosen.app); !left.empty())
    return unexpected(left.front(), long_options(*chosen.app), false);
  // typed_name is the first word before new_style changed it, so a message can speak of "--count"
  // to someone who typed that.
  const std::string_view name = typed_name.starts_with("--") ? typed_name : chosen.entry->name;
  if (std::string problem = chosen.invocation->check(name); !problem.empty())
    return usage_error(std::move(problem));
  ParsedLine line;
  line.kind = ParsedLine::Kind::command;
  line.entry = chosen.entry;
  // Comes after check, which needs the parser alive. The move lets the invocation outlive the
  // Grammar, a temporary in parse_command_line; entry points into the static table and needs no
  // such care.
  line.command = std::move(chosen.invocation);
  return line;
}

ParsedLine parse_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  const std::string_view first = argv[1];
  if (first == "help") return help_line(argc, argv);
  if (first == kCompleteOption) {
    ParsedLine line;
    line.kind = ParsedLine::Kind::completion;
    // Taken as typed, past the parser, since the last word may be unfinished; with argc 2 the
    // range is empty.
    line.words.assign(argv + 2, argv + argc);
    return line;
  }
  return Grammar().parse(new_style(argc, argv), first);
}

}  // namespace zachet::cli
