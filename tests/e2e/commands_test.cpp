// The built program's commands without a terminal: what each prints, its
// exit status, and the ledgers left byte for byte as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder with the sample ledger as db.txt and the other ledgers
// below, without a message file: the error lines give the built-in texts.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zachet-commands-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const fs::path examples =
        fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
    write("db.txt", read_bytes(examples / "db.txt"));
    // CP866: Альфа owes Бета 5; a blank before a comma; Бета owes itself.
    write("bad.txt",
          "db_dan(\"\x80\xAB\xEC\xE4\xA0\",5,\"\x81\xA5\xE2\xA0\")\r\n"
          "db_dan(\"\x81\xA5\xE2\xA0\",5 ,\"C\")\r\n");
    write("warned.txt", "db_dan(\"\x81\xA5\xE2\xA0\",0,\"\x81\xA5\xE2\xA0\")\r\n");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void write(const char* name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_))
      all[entry.path().filename().string()] = read_bytes(entry.path());
    return all;
  }
  ProcessResult run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"sh", "-c",          "cd \"$1\" && shift && exec \"$@\"",
                                     "sh", dir_.string(), ZACHET_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  }
  fs::path dir_;
};

TEST_F(Commands, EachCommandPrintsItsResultAndLeavesTheLedgersAlone) {
  const std::string sample_chains =
      "1\t50\tФобос\tДельта\tКосмос\tАльфа\n"
      "2\t100\tЭпсилон\tБета\tАльфа\n"
      "3\t50\tФобос\tДельта\tБета\tАльфа\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"list", "Альфа", "1000"}, 0, sample_chains, ""},
      {{"--list", "Альфа", "1000"}, 0, sample_chains, ""},
      {{"count", "Альфа", "1000"}, 0, "3 11\n", ""},
      {{"--count", "Альфа", "1000"}, 0, "3 11\n", ""},
      {{"count", "-f", "db.txt", "Альфа", "-5"}, 0, "3 11\n", ""},
      {{"count", "Фобос", "5"}, 0, "0 0\n", ""},
      {{"list", "Фобос", "5"}, 0, "", ""},
      {{"list", "Альфа ", "1000"},
       4,
       "",
       "zachet: no firm named \"Альфа \" in db.txt; near names: \"Альфа\"\n"},
      {{"count", "-f", "bad.txt", "Бета", "5"},
       85,
       "",
       "zachet: bad.txt:2: error 1109: Missing , or ), or the closing quote of a name\n"},
      {{"list", "-f", "none.txt", "Бета", "5"},
       3,
       "",
       "zachet: none.txt: error 1027: File cannot be opened or created\n"},
      {{"check"},
       0,
       "db.txt: 8 debts, 6 firms, 0 zero debts; 0 errors, 0 warnings: the dialogue loads it\n",
       ""},
      {{"check", "-f", "bad.txt"},
       6,
       "bad.txt:2:16: error 1109: Missing , or ), or the closing quote of a name\n"
       "bad.txt: 1 debt, 2 firms, 0 zero debts; 1 error, 0 warnings: the dialogue stops at "
       "line 2\n",
       ""},
      {{"check", "-f", "warned.txt"},
       0,
       "warned.txt:1:18: warning: \"Бета\" owes itself\n"
       "warned.txt: 1 debt, 1 firm, 1 zero debt; 0 errors, 1 warning: the dialogue loads it\n",
       ""},
      {{"check", "--strict", "-f", "warned.txt"},
       6,
       "warned.txt:1:18: warning: \"Бета\" owes itself\n"
       "warned.txt: 1 debt, 1 firm, 1 zero debt; 0 errors, 1 warning: the dialogue loads it\n",
       ""},
      {{"check", "-f", "none.txt"},
       3,
       "",
       "zachet: none.txt: error 1027: File cannot be opened or created\n"},
      {{"list", "Альфа"}, 2, "", "zachet: list needs DEBTOR and AMOUNT\n"},
      {{"check", "db.txt"}, 2, "", "zachet: unexpected argument 'db.txt'\n"},
      {{"--list", "Альфа", "x"}, 2, "", "zachet: AMOUNT must be an integer from -32768 to 32767\n"},
  };
  const auto before = files();
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(Commands, HelpGoesToStandardOutput) {
  for (const char* command : {"list", "count", "check"}) {
    SCOPED_TRACE(command);
    const ProcessResult result = run({command, "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with(std::string("usage: zachet ") + command + " "))
        << result.out;
    EXPECT_NE(result.out.find("  74   standard output could not be written\n"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
  const ProcessResult program = run({"--help"});
  EXPECT_EQ(program.status, 0);
  for (const char* usage :
       {"zachet list [-f FILE] DEBTOR AMOUNT\n", "zachet count [-f FILE] DEBTOR AMOUNT\n",
        "zachet check [-f FILE] [--strict]\n", "Exit status:\n"})
    EXPECT_NE(program.out.find(usage), std::string::npos) << usage;
}

}  // namespace
}  // namespace zachet::e2e
