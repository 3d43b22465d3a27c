#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/decimal.h"
#include "cli/commands.h"
#include "console/integer_text.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::cli {

namespace {

CommandLine usage_error(std::string problem) {
  CommandLine command;
  command.mode = Mode::usage_error;
  command.problem = std::move(problem);
  return command;
}

CommandLine help(std::string text) {
  CommandLine command;
  command.mode = Mode::help;
  command.help = std::move(text);
  return command;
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
  if (argc == 4) args.insert(args.begin() + 2, "--");
  return args;
}

// The values as typed, before they are checked.
struct Typed {
  std::string debtor;
  std::string amount;
  bool help = false;
  std::string sort;
  std::string chain;
  std::string expect;
  std::string separator;
  std::string max_errors;
};

// DEBTOR and AMOUNT into the command line, or what is wrong with them.
std::string take_debtor_and_amount(const Typed& typed, CommandLine& command) {
  if (!text::is_valid_utf8(typed.debtor)) return "DEBTOR is not valid UTF-8";
  auto debtor = text::cp866_from_utf8(typed.debtor);
  if (!debtor) return "DEBTOR has a character without a CP866 byte";
  const auto amount = console::parse_integer_text(typed.amount);
  if (!amount) return "AMOUNT must be an integer from -32768 to 32767";
  command.debtor = std::move(*debtor);
  command.amount = *amount;
  return {};
}

// N, and --expect when given, into the command line, or what is wrong
// with them.
std::string take_chain_choice(const Typed& typed, bool expect_given, CommandLine& command) {
  const char* const last = typed.chain.data() + typed.chain.size();
  if (base::read_decimal(typed.chain.data(), last, command.chain_number) != last)
    return "N must be a whole number";
  if (!expect_given) return {};
  if (!text::is_valid_utf8(typed.expect)) return "--expect is not valid UTF-8";
  command.expected_chain = typed.expect;
  return {};
}

// --sort and --separator as typed into the command line, or what is wrong.
std::string take_sort(const Typed& typed, CommandLine& command) {
  const auto order = sheets::firm_order_from_text(typed.sort);
  if (!order) return "--sort must be name, net or owes";
  command.firm_order = *order;
  return {};
}

std::string take_max_errors(const Typed& typed, CommandLine& command) {
  const char* const first = typed.max_errors.data();
  const char* const last = first + typed.max_errors.size();
  const auto [end, error] = std::from_chars(first, last, command.max_errors);
  if (first == last || error != std::errc{} || end != last)
    return "--max-errors must be a whole number from 0 up";
  return {};
}

std::string take_separator(const Typed& typed, CommandLine& command) {
  const auto separator = sheets::separator_from_text(typed.separator);
  if (!separator) return "--separator must be ',' or ';'";
  command.sheet_format.separator = *separator;
  return {};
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

// The program and every command of the table as CLI11 apps, their values
// bound to the command line being made.
class Grammar {
 public:
  Grammar() {
    app_.set_help_flag();  // --help is ours: its text, and only alone
    app_.allow_extras();   // what is left over is refused in our words
    app_.require_subcommand(0, 1);
    app_.add_flag("-h,--help", program_help_);
    app_.add_flag("--version", version_);
    for (const Command& entry : commands()) define(entry);
  }

  CommandLine parse(const std::vector<const char*>& args, std::string_view typed_name) {
    try {
      app_.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::ParseError& problem) {
      return usage_error(one_line(problem.what()));
    }
    if (const auto left = left_over(app_); !left.empty()) return unexpected(left);
    const Subcommand* chosen = nullptr;
    for (const Subcommand& sub : subcommands_)
      if (sub.app->parsed()) chosen = &sub;
    return chosen ? command_line(*chosen, typed_name) : program_line();
  }

 private:
  struct Subcommand {
    const Command* command;
    CLI::App* app;
    CLI::Option* debtor = nullptr;
    CLI::Option* amount = nullptr;
    CLI::Option* chain = nullptr;
    CLI::Option* expect = nullptr;
    CLI::Option* sort = nullptr;
    CLI::Option* separator = nullptr;
    CLI::Option* sheet = nullptr;  // import's FILE.csv
    CLI::Option* max_errors = nullptr;
  };

  void define(const Command& entry) {
    CLI::App* sub = app_.add_subcommand(std::string(entry.name));
    sub->allow_extras();
    sub->add_flag("-h,--help", typed_.help);
    sub->add_option("-f", command_.ledger)->type_name("FILE");
    Subcommand defined{&entry, sub};
    if (entry.takes.debtor_and_amount) {
      defined.debtor = sub->add_option("DEBTOR", typed_.debtor);
      defined.amount = sub->add_option("AMOUNT", typed_.amount);
    }
    if (entry.takes.strict) sub->add_flag("--strict", command_.strict);
    if (entry.takes.max_errors)
      defined.max_errors = sub->add_option("--max-errors", typed_.max_errors)->type_name("N");
    if (entry.takes.post) sub->add_flag("--post", command_.post);
    if (entry.takes.chain) {
      defined.chain = sub->add_option("N", typed_.chain);
      defined.expect = sub->add_option("--expect", typed_.expect);
      sub->add_flag("--dry-run", command_.dry_run);
    }
    if (entry.takes.sort) defined.sort = sub->add_option("--sort", typed_.sort);
    if (entry.takes.sheet_in) {
      defined.sheet = sub->add_option("FILE.csv", command_.sheet);
      sub->add_flag("--replace", command_.replace);
    }
    if (entry.takes.sheet_out) {
      sub->add_option("-o", command_.sheet)->type_name("FILE.csv");
      sub->add_flag("--bom", command_.sheet_format.byte_order_mark);
      sub->add_flag("--raw", command_.sheet_format.raw_names);
    }
    if (entry.takes.sheet_in || entry.takes.sheet_out)
      defined.separator = sub->add_option("--separator", typed_.separator);
    subcommands_.push_back(defined);
  }

  static CommandLine unexpected(const std::vector<std::string>& left) {
    return usage_error("unexpected argument '" + left.front() + "'");
  }

  // No command: --help or --version, alone.
  CommandLine program_line() {
    if (program_help_ == version_)
      return usage_error(version_ ? "--help and --version go alone" : "no command given");
    if (program_help_) return help(program_help_text());
    command_.mode = Mode::version;
    return command_;
  }

  CommandLine command_line(const Subcommand& chosen, std::string_view typed_name) {
    if (program_help_ || typed_.help) return help(command_help(*chosen.command));
    if (version_) return usage_error("--version goes alone");
    if (const auto left = left_over(*chosen.app); !left.empty()) return unexpected(left);
    if (chosen.debtor) {
      const bool missing = chosen.debtor->count() == 0 || chosen.amount->count() == 0 ||
                           (chosen.chain && chosen.chain->count() == 0);
      if (missing) {
        const std::string_view name =
            typed_name.starts_with("--") ? typed_name : chosen.command->name;
        return usage_error(std::string(name) + (chosen.chain ? " needs DEBTOR, AMOUNT and N"
                                                             : " needs DEBTOR and AMOUNT"));
      }
      if (auto problem = take_debtor_and_amount(typed_, command_); !problem.empty())
        return usage_error(std::move(problem));
    }
    if (auto problem = take_the_rest(chosen); !problem.empty())
      return usage_error(std::move(problem));
    command_.mode = chosen.command->mode;
    return command_;
  }

  // The arguments besides DEBTOR and AMOUNT, or what is wrong with them.
  std::string take_the_rest(const Subcommand& chosen) {
    if (chosen.sheet && chosen.sheet->count() == 0)
      return std::string(chosen.command->name) + " needs FILE.csv";
    std::string problem;
    if (chosen.chain) problem = take_chain_choice(typed_, chosen.expect->count() > 0, command_);
    if (problem.empty() && chosen.sort && chosen.sort->count() > 0)
      problem = take_sort(typed_, command_);
    if (problem.empty() && chosen.separator && chosen.separator->count() > 0)
      problem = take_separator(typed_, command_);
    if (problem.empty() && chosen.max_errors && chosen.max_errors->count() > 0)
      problem = take_max_errors(typed_, command_);
    return problem;
  }

  CLI::App app_{"zachet"};
  bool program_help_ = false;
  bool version_ = false;
  CommandLine command_;
  Typed typed_;
  std::vector<Subcommand> subcommands_;
};

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  return Grammar().parse(new_style(argc, argv), argv[1]);
}

}  // namespace zachet::cli
