// The command table against what documents it: each command's --help
// synopsis and the manual page name the options the parser takes, no more
// and no fewer, and the manual names every command of the table.
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "cli/grammar.h"
#include "support/file_bytes.h"

namespace zachet::cli {
namespace {

using Names = std::set<std::string>;

// The options a text names: "-f", "--max-errors" (roff's "\-" read as "-").
Names options_in(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), " ");
  Names names;
  const std::regex option(R"((^|[^\w-])(--?[a-z][a-z-]*))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[2]);
  return names;
}

// What the parser takes, less --help, which every command takes.
Names options_taken(const CLI::App& app) {
  Names names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& s : option->get_snames()) names.insert("-" + s);
    for (const std::string& l : option->get_lnames()) names.insert("--" + l);
  }
  names.erase("-h");
  names.erase("--help");
  return names;
}

std::string manual() {
  return testing::file_bytes(ZACHET_MANUAL_PAGE);
}

// The manual's section from ".SH NAME" to the next.
std::string section(const std::string& page, const std::string& name) {
  const std::size_t begin = page.find(".SH " + name + "\n");
  if (begin == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", begin + 1);
  return page.substr(begin, end - begin);
}

// Each ".B zachet NAME" of the synopsis with the lines up to its ".br".
std::map<std::string, std::string> synopsis_entries(const std::string& synopsis) {
  std::map<std::string, std::string> entries;
  const std::regex entry(R"(\.B zachet (\w+)\n((?:(?!\.br)[^\n]*\n)*))");
  for (auto it = std::sregex_iterator(synopsis.begin(), synopsis.end(), entry);
       it != std::sregex_iterator(); ++it)
    entries[(*it)[1]] = (*it)[2];
  return entries;
}

// Each command of the COMMANDS section: the ".B NAME ..." line after ".TP".
std::map<std::string, std::string> described_commands(const std::string& commands) {
  std::map<std::string, std::string> entries;
  const std::regex entry(R"(\.TP\n\.B (\w+) ([^\n]*))");
  for (auto it = std::sregex_iterator(commands.begin(), commands.end(), entry);
       it != std::sregex_iterator(); ++it)
    entries[(*it)[1]] = (*it)[2];
  return entries;
}

TEST(CommandTable, HelpAndManualNameEveryOptionTheParserTakes) {
  const std::string page = manual();
  ASSERT_FALSE(page.empty()) << ZACHET_MANUAL_PAGE;
  const auto synopsis = synopsis_entries(section(page, "SYNOPSIS"));
  const auto described = described_commands(section(page, "COMMANDS"));
  const Grammar grammar;
  Names table;
  for (const Grammar::Subcommand& sub : grammar.subcommands()) {
    const std::string name(sub.entry->name);
    SCOPED_TRACE(name);
    table.insert(name);
    const Names taken = options_taken(*sub.app);
    EXPECT_EQ(options_in(std::string(sub.entry->synopsis)), taken) << "its --help synopsis";
    ASSERT_TRUE(synopsis.contains(name)) << "the manual's synopsis";
    EXPECT_EQ(options_in(synopsis.at(name)), taken) << "the manual's synopsis";
    ASSERT_TRUE(described.contains(name)) << "the manual's COMMANDS";
    EXPECT_EQ(options_in(described.at(name)), taken) << "the manual's COMMANDS";
  }
  // And the manual names no command the table lacks; help is the parser's.
  for (const auto& [name, text] : synopsis)
    EXPECT_TRUE(name == "help" || table.contains(name)) << name;
  for (const auto& [name, text] : described)
    EXPECT_TRUE(name == "help" || table.contains(name)) << name;
  EXPECT_TRUE(synopsis.contains("help"));
  EXPECT_TRUE(described.contains("help"));
  EXPECT_NE(section(page, "COMMANDS").find("\\-\\-help"), std::string::npos);
}

}  // namespace
}  // namespace zachet::cli
