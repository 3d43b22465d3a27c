// The bash completion script, loaded in bash and asked as the shell asks
// it, for every command and option of the program's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/grammar.h"
#include "e2e/tmux_session.h"
#include "support/scratch_dir.h"

namespace zachet {
namespace {

using testing::ScratchDir;

// Words as the shell's Tab would offer them for `words` (after "zachet"),
// each unquoted again the way the shell reads it; file names as they are,
// for readline quotes those itself.
std::vector<std::string> completed(const std::vector<std::string>& words, bool files = false) {
  // COMP_WORDS starts with the program itself, as bash fills it. Each word goes between single
  // quotes, so a word passed in must not hold a single quote; spaces and double quotes pass
  // through unchanged.
  std::string script = "source '" ZACHET_COMPLETION_SCRIPT "'; COMP_WORDS=('" ZACHET_PROGRAM "'";
  for (const std::string& word : words) script += " '" + word + "'";
  // With the program at index 0, words.size() is the index of the last word, the one being
  // completed: {"firms", "--sort", ""} gives 3. eval parses a reply once more, which removes its
  // shell quoting; a raw file name must skip that, or "my ledger.txt" would print as two lines.
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _zachet; for r in \"${COMPREPLY[@]}\"; do " +
            (files ? "printf '%s\\n' \"$r\"" : "eval \"printf '%s\\n' $r\"") + "; done";
  const e2e::ProcessResult result = e2e::run_process({"bash", "-c", script});
  // The status is that of the closing loop, which is 0 when nothing is offered, so an empty list
  // passes here.
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines;
  std::string line;
  // Every reply ends in a newline, so no text is left over after the loop. No output gives an
  // empty vector, which the cases that expect no offer rely on.
  for (const char c : result.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

bool has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(Completion, EveryCommandAndEachOfItsOptionsCompletes) {
  const cli::Grammar grammar;
  const std::vector<std::string> commands = completed({""});
  EXPECT_TRUE(has(commands, "help"));
  for (const std::string_view option : cli::Grammar::program_options())
    EXPECT_TRUE(has(commands, std::string(option))) << option;
  for (const cli::Grammar::Subcommand& sub : grammar.subcommands()) {
    const std::string name(sub.entry->name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(has(commands, name));
    EXPECT_TRUE(has(completed({"help", name.substr(0, 2)}), name));
    const std::vector<std::string> options = completed({name, "-"});
    // Counts every short and long name, so an option with one of each adds two. The lookups prove
    // that no name is missing; the equal size then rules out extra or repeated offers.
    std::size_t named = 0;
    for (const CLI::Option* option : sub.app->get_options()) {
      for (const std::string& s : option->get_snames()) EXPECT_TRUE(has(options, "-" + s)) << s;
      for (const std::string& l : option->get_lnames()) EXPECT_TRUE(has(options, "--" + l)) << l;
      named += option->get_snames().size() + option->get_lnames().size();
    }
    EXPECT_EQ(options.size(), named);
  }
}

TEST(Completion, ValuesFilesAndFirmNamesComeQuotedForTheShell) {
  ScratchDir dir;
  // The firm names are code page 866 bytes, while the cases expect them back in UTF-8: A0 AB EC E4
  // A0 is "альфа".
  ScratchDir::write_file("my ledger.txt",
                         "db_dan(\"\xA0\xAB\xEC\xE4\xA0 1\",5,\"O'Neil & \xE1\xEB\xAD\")\r\n");
  // Read by the cases that give no -f, hence "A" and "B" for a bare list.
  ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;
    bool files = false;
  } cases[] = {
      {{"firms", "--sort", ""}, {"name", "net", "owes"}},
      {{"firms", "--sort", "n"}, {"name", "net"}},
      {{"firms", "--sort", "="}, {"name", "net", "owes"}},  // --sort=
      {{"export", "--separator", ""}, {",", ";", "tab"}},
      {{"import", "--separator", ""}, {",", ";", "tab"}},
      {{"check", "-f", "my"}, {"my ledger.txt"}, true},
      {{"import", "my"}, {"my ledger.txt"}, true},
      {{"export", "-o", "my"}, {"my ledger.txt"}, true},
      {{"list", ""}, {"A", "B"}},
      {{"list", "-f", "my ledger.txt", ""}, {"альфа 1", "O'Neil & сын"}},
      {{"post", "-f", "my ledger.txt", "O"}, {"O'Neil & сын"}},
      {{"--count", "-f", "my ledger.txt", "\"а"}, {"альфа 1"}},
      {{"list", "A", ""}, {}},       // AMOUNT
      {{"post", "A", "5", ""}, {}},  // N
      {{"list", "-f", "missing.txt", ""}, {}},
      {{"lsit", ""}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // Vectors compare element by element, so the order of the offers counts too.
    EXPECT_EQ(completed(c.words, c.files), c.offered);
  }
}

}  // namespace
}  // namespace zachet
