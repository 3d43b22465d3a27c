#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_layer.h"

namespace zachet::cli {

// Where a command without a screen reads and writes.
struct BatchRun {
  files::FileLayer& files;
  int out;  // standard output, closed at the end
  std::FILE* errors;
  std::size_t threads = 1;  // for the chain search
};

// What the shell offers for an option's value or an argument.
struct Completion {
  enum class Kind { files, firms, words };
  Kind kind = Kind::files;
  std::vector<std::string> words;  // for words
};

// A command's subcommand of the parser, and what the shell completes for
// each of its values.
class CommandOptions {
 public:
  explicit CommandOptions(CLI::App& app) : app_(app) {}

  CLI::App& app() { return app_; }
  const CLI::App& app() const { return app_; }
  // Marks `option`'s values as completing to `completion`; gives it back.
  CLI::Option* completes(CLI::Option* option, Completion completion) {
    completions_.emplace_back(option, std::move(completion));
    return option;
  }
  // Nothing when the value completes to nothing.
  const Completion* completion_of(const CLI::Option* option) const {
    for (const auto& [marked, completion] : completions_)
      if (marked == option) return &completion;
    return nullptr;
  }

 private:
  CLI::App& app_;
  std::vector<std::pair<const CLI::Option*, Completion>> completions_;
};

// One parsed command: its values, read by the parser into it, and its run.
class Invocation {
 public:
  virtual ~Invocation() = default;
  // After the parse, while the parser lives: what is wrong with the values
  // (one line, without "zachet: "), or nothing. `typed_name` is the
  // command's name as typed ("--count" for count).
  virtual std::string check(std::string_view typed_name) = 0;
  // The exit status (base/exit_status.h).
  virtual int run(BatchRun& where) const = 0;
};

// An invocation whose values are the struct `Arguments`, which tests read.
template <class Arguments>
class InvocationOf : public Invocation {
 public:
  const Arguments& arguments() const { return arguments_; }

 protected:
  Arguments arguments_;
};

// One subcommand: its entry in the table of cli/commands.cpp. `define`
// adds its options and arguments to its subcommand and gives back what
// they are read into.
struct Command {
  std::string_view name;
  std::string_view synopsis;     // after "zachet NAME "
  std::string_view summary;      // its line in zachet --help
  std::string_view description;  // the rest of zachet NAME --help
  std::unique_ptr<Invocation> (*define)(CommandOptions& options);
};

// The `define` of a command whose Invocation is made from its options.
template <class CommandInvocation>
std::unique_ptr<Invocation> define_as(CommandOptions& options) {
  return std::make_unique<CommandInvocation>(options);
}

// -f FILE, which every command takes, into `path`.
CLI::Option* add_ledger_option(CommandOptions& options, std::string& path);

}  // namespace zachet::cli
