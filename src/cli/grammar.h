#pragma once

#include <CLI/CLI.hpp>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/command_line.h"

namespace zachet::cli {

// The program and every command of the table as CLI11 apps, each command's
// values bound to its invocation. The parser, the shell's completion and
// the tests that keep the manual in step all read the commands from here.
class Grammar {
 public:
  struct Subcommand {
    const Command* entry;
    CLI::App* app;
    CommandOptions options;
    std::unique_ptr<Invocation> invocation;
  };

  Grammar();
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  const std::deque<Subcommand>& subcommands() const { return subcommands_; }
  const Subcommand* find(std::string_view name) const;
  // The options of the program itself, without a command.
  static std::span<const std::string_view> program_options();

  // Once per grammar.
  ParsedLine parse(const std::vector<const char*>& args, std::string_view typed_name);

 private:
  ParsedLine program_line() const;
  ParsedLine command_line(Subcommand& chosen, std::string_view typed_name) const;

  CLI::App app_{"zachet"};
  bool program_help_ = false;
  bool version_ = false;
  bool command_help_ = false;
  CLI::Option* dialogue_ledger_ = nullptr;  // -f FILE without a command
  std::string ledger_;
  std::deque<Subcommand> subcommands_;
};

// The long options (with their "--") a subcommand takes.
std::vector<std::string> long_options(const CLI::App& app);

// The candidate nearest `typed` within two edits, as the firm suggestions
// measure it; empty when none is.
std::string nearest_name(std::string_view typed, std::span<const std::string> candidates);

}  // namespace zachet::cli
