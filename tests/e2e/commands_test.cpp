// The built program's commands without a terminal: what each prints, its
// exit status, and the ledgers left byte for byte as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_session.h"
#include "e2e/unsanitized_program.h"
#include "support/held_lock.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kWaitingLine[] =
    "zachet: db.txt: waiting for another program's save of this ledger to end; Ctrl-C stops the "
    "wait and writes nothing\n";

// A scratch folder with the sample ledger as db.txt and the other ledgers
// below, without a message file: the error lines give the built-in texts.
class Commands : public CommandFolderTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommandFolderTest::SetUp());
    write("db.txt", sample_ledger());
    // CP866: Альфа owes Бета 5; a blank before a comma; Бета owes itself.
    write("bad.txt",
          "db_dan(\"\x80\xAB\xEC\xE4\xA0\",5,\"\x81\xA5\xE2\xA0\")\r\n"
          "db_dan(\"\x81\xA5\xE2\xA0\",5 ,\"C\")\r\n");
    write("warned.txt", "db_dan(\"\x81\xA5\xE2\xA0\",0,\"\x81\xA5\xE2\xA0\")\r\n");
  }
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
      // The best chains, and the bounds of a huge listing.
      {{"best", "Альфа", "1000"},
       0,
       "100\tЭпсилон\tБета\tАльфа\n50\tФобос\tДельта\tБета\tАльфа\n"
       "50\tФобос\tДельта\tКосмос\tАльфа\n",
       ""},
      {{"best", "Альфа", "1000", "-n", "1", "--why"},
       0,
       "100\tЭпсилон\tБета\tАльфа\nwhy\t4\tБета\tЭпсилон\t100\n"
       "graph\tzachet graph --chain \"$(printf '%s\\t%s\\t%s\\t%s' 100 'Эпсилон' 'Бета' 'Альфа')\" "
       "-o chain.svg\n",
       ""},
      {{"best", "Альфа", "30", "-n", "2", "--why"},
       0,
       "30\tЭпсилон\tБета\tАльфа\nwhy\tamount\t30\n"
       "graph\tzachet graph --chain \"$(printf '%s\\t%s\\t%s\\t%s' 30 'Эпсилон' 'Бета' 'Альфа')\" "
       "-o chain.svg\n"
       "30\tФобос\tДельта\tБета\tАльфа\nwhy\tamount\t30\n",
       ""},
      {{"best", "Альфа", "1000", "--max-firms", "3"}, 0, "100\tЭпсилон\tБета\tАльфа\n", ""},
      {{"best", "Фобос", "5"}, 0, "", ""},
      {{"best", "Альфа", "1000", "-n", "0"},
       2,
       "",
       "zachet: -n must be a whole number from 1 up\n"},
      {{"best", "Альфа ", "1000"},
       4,
       "",
       "zachet: no firm named \"Альфа \" in db.txt; near names: \"Альфа\"\n"},
      {{"list", "Альфа", "1000", "--limit", "2"},
       0,
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\n2\t100\tЭпсилон\tБета\tАльфа\n",
       "zachet: stopped after 2 chains (--limit): there are more\n"},
      {{"list", "Альфа", "1000", "--limit", "3"}, 0, sample_chains, ""},
      {{"count", "Альфа", "1000", "--limit", "1"},
       0,
       "1 4\n",
       "zachet: stopped after 1 chain (--limit): there are more\n"},
      {{"list", "Альфа", "1000", "--max-firms", "3"}, 0, "100\tЭпсилон\tБета\tАльфа\n", ""},
      {{"count", "Альфа", "1000", "--max-firms", "3"}, 0, "1 3\n", ""},
      {{"count", "Альфа", "1000", "--max-firms", "4"}, 0, "3 11\n", ""},
      {{"list", "Альфа", "1000", "--why"},
       0,
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\nwhy\t6\tДельта\tФобос\t50\n"
       "graph\tzachet graph --chain \"$(printf '%s\\t%s\\t%s\\t%s\\t%s' 50 'Фобос' 'Дельта' "
       "'Космос' 'Альфа')\" -o chain.svg\n"
       "2\t100\tЭпсилон\tБета\tАльфа\nwhy\t4\tБета\tЭпсилон\t100\n"
       "3\t50\tФобос\tДельта\tБета\tАльфа\nwhy\t6\tДельта\tФобос\t50\n",
       ""},
      {{"list", "Альфа", "1000", "--limit", "0"},
       2,
       "",
       "zachet: --limit must be a whole number from 1 up\n"},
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
       "zachet: none.txt: error 1027: File cannot be opened or created: No such file or "
       "directory\n"},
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
       "zachet: none.txt: error 1027: File cannot be opened or created: No such file or "
       "directory\n"},
      {{"check", "-f", "/dev/urandom"},
       3,
       "",
       "zachet: /dev/urandom: error 1027: File cannot be opened or created\n"},
      {{"check", "-f", "bad.txt", "--max-errors", "0"},
       6,
       "bad.txt:2:16: error 1109: Missing , or ), or the closing quote of a name\n"
       "bad.txt: 1 debt, 2 firms, 0 zero debts; 1 error, 0 warnings: the dialogue stops at "
       "line 2\n",
       ""},
      {{"check", "--max-errors", "-1"},
       2,
       "",
       "zachet: --max-errors must be a whole number from 0 up\n"},
      {{"check", "--max-errors", "1x"},
       2,
       "",
       "zachet: --max-errors must be a whole number from 0 up\n"},
      {{"list", "Альфа"}, 2, "", "zachet: list needs DEBTOR and AMOUNT\n"},
      {{"check", "db.txt"}, 2, "", "zachet: unexpected argument 'db.txt'\n"},
      {{"--list", "Альфа", "x"}, 2, "", "zachet: AMOUNT must be an integer from -32768 to 32767\n"},
      {{"lsit", "Альфа", "5"}, 2, "", "zachet: no command \"lsit\"; did you mean \"list\"?\n"},
      {{"check", "--strcit"},
       2,
       "",
       "zachet: no option \"--strcit\"; did you mean \"--strict\"?\n"},
      {{"help", "lsit"}, 2, "", "zachet: no command \"lsit\"; did you mean \"list\"?\n"},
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

// The line --why gives to draw the first chain is a command the shell runs
// as printed: names and the ledger's path with quotes, $( ), backquotes and
// a control byte reach `zachet graph` as they are, and run nothing.
TEST_F(Commands, TheWhyLinesPictureCommandDrawsTheChainAndRunsNothingElse) {
  const std::string odd = "O'Brien $(touch pwned)";
  const std::string last = "`touch pwned2`;\x07";
  write("it's db.txt",
        "db_dan(\"A\",10,\"" + odd + "\")\r\ndb_dan(\"" + odd + "\",20,\"" + last + "\")\r\n");
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"list", "-f", "it's db.txt", "A", "100", "--why"},
        std::vector<std::string>{"best", "-f", "it's db.txt", "A", "100", "--why"},
        std::vector<std::string>{"post", "-f", "it's db.txt", "A", "100", "1", "--dry-run"}}) {
    SCOPED_TRACE(asked.front());
    const ProcessResult listed = run(asked);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.find('\x07'), std::string::npos);  // the byte as its glyph
    const std::size_t at = listed.out.find("\ngraph\t");
    ASSERT_NE(at, std::string::npos) << listed.out;
    const std::size_t start = at + std::string("\ngraph\t").size();
    const std::string command = listed.out.substr(start, listed.out.find('\n', start) - start);
    fs::remove(dir_ / "chain.svg");
    const std::string program_dir = fs::path(ZACHET_PROGRAM).parent_path().string();
    const ProcessResult drawn =
        run_process({"sh", "-c", "cd \"$1\" && PATH=\"$2:$PATH\" && eval \"$3\"", "sh",
                     dir_.string(), program_dir, command});
    ASSERT_EQ(drawn.status, 0) << command << '\n' << drawn.err;
    const std::string svg = read("chain.svg");
    EXPECT_NE(svg.find("touch pwned)"), std::string::npos) << svg;
    EXPECT_NE(svg.find("touch pwned2"), std::string::npos) << svg;
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned2"));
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
  // zachet help [COMMAND] prints the very same texts.
  const ProcessResult asked = run({"help"});
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, program.out);
  for (const char* command : {"list", "post", "clear"})
    EXPECT_EQ(run({"help", command}).out, run({command, "--help"}).out) << command;
  for (const char* usage :
       {"zachet list [-f FILE] DEBTOR AMOUNT [--limit N] [--max-firms N] [--why] [--format "
        "text|tsv|csv|json]\n",
        "zachet count [-f FILE] DEBTOR AMOUNT [--limit N] [--max-firms N]\n",
        "zachet best [-f FILE] DEBTOR AMOUNT [-n K] [--max-firms N] [--why] [--format "
        "text|tsv|csv|json]\n",
        "zachet check [-f FILE] [--strict] [--max-errors N] [--format text|tsv|csv|json]\n",
        "Exit status:\n"})
    EXPECT_NE(program.out.find(usage), std::string::npos) << usage;
}

// A ledger with LF line ends whose line 2 loads, but that the save's CR
// LF would make one byte too long: every save is refused, naming that line
// of the file (the post moves lines 3 and 4 in front of it, the clearing
// nothing), and the file stays as it was.
TEST_F(Commands, ASaveThatCannotWriteALineNamesItsLineOfTheFile) {
  const std::string ledger =
      "db_dan(\"X\",5,\"Y\")\n"
      "db_dan(\"L\",5,\"" +
      std::string(43'800 - 17, 'x') +
      "\")\n"
      "db_dan(\"A\",10,\"B\")\n"
      "db_dan(\"B\",10,\"C\")\n"
      "db_dan(\"P\",3,\"Q\")\n"
      "db_dan(\"Q\",3,\"P\")\n";
  write("long.txt", ledger);
  const auto before = files();
  const ProcessResult checked = run({"check", "-f", "long.txt"});
  EXPECT_EQ(checked.status, 6);
  EXPECT_TRUE(checked.out.starts_with("long.txt:2:1: error 2001: ")) << checked.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"post", "-f", "long.txt", "A", "5", "1"},
        std::vector<std::string>{"clear", "-f", "long.txt", "--post"}}) {
    SCOPED_TRACE(args.front());
    const ProcessResult result = run(args);
    EXPECT_EQ(result.status, 209);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zachet: long.txt:2: error 2001: Write to a file failed\n");
    EXPECT_EQ(files(), before);
  }
}

// --- zachet clear ----------------------------------------------------------

// The sample ledger's clearing: Дельта owes Альфа 70 and nothing else
// reaches Альфа, so 70 goes round Альфа, Бета, Дельта (the first of the two
// equal ways, in ledger order).
const char kSampleCleared[] =
    "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
    "1\tАльфа\tБета\t500\t70\t430\n"
    "3\tБета\tДельта\t200\t70\t130\n"
    "7\tДельта\tАльфа\t70\t70\t0\n"
    "debts taking part: 8 (left out: 0 zero, 0 negative, 0 owed to the debtor itself)\n"
    "firms taking part: 6 of 6\n"
    "groups of firms that owe each other in a circle: 1 (the largest: 4 firms, 6 debts)\n"
    "total debt: 1710\n"
    "total cancelled: 210 (12.28%)\n"
    "total remaining: 1500\n"
    "net internal debt: 920 before, 920 after (the sum of positive net positions)\n"
    "self-check: passed, the net position of each of the 6 firms is the same before and after\n";

TEST_F(Commands, ClearPrintsTheCancellationsAndWritesNothing) {
  // CP866: ESC[31mA owes "B<tab>C" 3 and 2 and is owed 5 back; then a zero,
  // two negative and a self debt, which stay out.
  write("left_out.txt",
        "db_dan(\"\x1B[31mA\",3,\"B\tC\")\r\n"
        "db_dan(\"B\tC\",0,\"D\")\r\n"
        "db_dan(\"B\tC\",5,\"\x1B[31mA\")\r\n"
        "db_dan(\"D\",-3,\"\x1B[31mA\")\r\n"
        "db_dan(\"D\",7,\"D\")\r\n"
        "db_dan(\"\x1B[31mA\",2,\"B\tC\")\r\n"
        "db_dan(\"B\tC\",-1,\"\x1B[31mA\")\r\n");
  // A chain with no way back: nothing to cancel.
  write("no_cycle.txt", "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"B\",5,\"C\")\r\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"clear"},
       0,
       std::string(kSampleCleared) + "db.txt: not written (--post writes the cancellations)\n",
       ""},
      {{"clear", "-f", "left_out.txt"},
       0,
       "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
       "1\t←[31mA\tB○C\t3\t3\t0\n"
       "3\tB○C\t←[31mA\t5\t5\t0\n"
       "6\t←[31mA\tB○C\t2\t2\t0\n"
       "debts taking part: 3 (left out: 1 zero, 2 negative, 1 owed to the debtor itself)\n"
       "firms taking part: 2 of 3\n"
       "groups of firms that owe each other in a circle: 1 (the largest: 2 firms, 3 debts)\n"
       "total debt: 10\n"
       "total cancelled: 10 (100.00%)\n"
       "total remaining: 0\n"
       "net internal debt: 0 before, 0 after (the sum of positive net positions)\n"
       "self-check: passed, the net position of each of the 3 firms is the same before and "
       "after\n"
       "left_out.txt: not written (--post writes the cancellations)\n",
       ""},
      {{"clear", "--post", "-f", "no_cycle.txt"},
       0,
       "debts taking part: 2 (left out: 0 zero, 0 negative, 0 owed to the debtor itself)\n"
       "firms taking part: 3 of 3\n"
       "groups of firms that owe each other in a circle: 0\n"
       "total debt: 10\n"
       "total cancelled: 0 (0.00%)\n"
       "total remaining: 10\n"
       "net internal debt: 5 before, 5 after (the sum of positive net positions)\n"
       "self-check: passed, the net position of each of the 3 firms is the same before and "
       "after\n"
       "no_cycle.txt: nothing to cancel, not written\n",
       ""},
      {{"clear", "--post", "-f", "bad.txt"},
       85,
       "",
       "zachet: bad.txt:2: error 1109: Missing , or ), or the closing quote of a name\n"},
      {{"clear", "-f", "none.txt"},
       3,
       "",
       "zachet: none.txt: error 1027: File cannot be opened or created: No such file or "
       "directory\n"},
      {{"clear", "--bogus"}, 2, "", "zachet: unexpected argument '--bogus'\n"},
      {{"clear", "--post", "--strict"}, 2, "", "zachet: unexpected argument '--strict'\n"},
      {{"clear", "db.txt"}, 2, "", "zachet: unexpected argument 'db.txt'\n"},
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

// Each debt keeps its line and what the line held behind ")"; one cancelled
// in full stays with 0. A second run finds nothing left to cancel.
TEST_F(Commands, ClearPostLowersEveryDebtInItsPlace) {
  const std::string sample = file_bytes(dir_ / "db.txt");
  const std::string note = " % paid in March";
  std::string ledger = sample;
  ledger.insert(ledger.find(")\r\n") + 1, note);  // behind the first debt, one cancelled
  ledger += "db_dan(\"\x82\",0,\"\x82\")";        // В owes itself 0, no line end
  write("db.txt", ledger);
  const ProcessResult posted = run({"clear", "--post"});
  EXPECT_EQ(posted.status, 0) << posted.err;
  EXPECT_EQ(posted.err, "");
  EXPECT_EQ(posted.out,
            "line\tdebtor\tcreditor\tamount\tcancelled\tremaining\n"
            "1\tАльфа\tБета\t500\t70\t430\n"
            "3\tБета\tДельта\t200\t70\t130\n"
            "7\tДельта\tАльфа\t70\t70\t0\n"
            "debts taking part: 8 (left out: 1 zero, 0 negative, 0 owed to the debtor itself)\n"
            "firms taking part: 6 of 7\n"
            "groups of firms that owe each other in a circle: 1 (the largest: 4 firms, 6 debts)\n"
            "total debt: 1710\n"
            "total cancelled: 210 (12.28%)\n"
            "total remaining: 1500\n"
            "net internal debt: 920 before, 920 after (the sum of positive net positions)\n"
            "self-check: passed, the net position of each of the 7 firms is the same before and "
            "after\n"
            "db.txt: posted, 3 debts lowered, 1 of them to 0\n");
  // CP866 names: Альфа, Бета, Космос, Дельта, Эпсилон, Фобос.
  const std::string alpha = "\x80\xAB\xEC\xE4\xA0";
  const std::string beta = "\x81\xA5\xE2\xA0";
  const std::string kosmos = "\x8A\xAE\xE1\xAC\xAE\xE1";
  const std::string delta = "\x84\xA5\xAB\xEC\xE2\xA0";
  const std::string epsilon = "\x9D\xAF\xE1\xA8\xAB\xAE\xAD";
  const std::string phobos = "\x94\xAE\xA1\xAE\xE1";
  const auto line = [](const std::string& debtor, int sum, const std::string& creditor) {
    return "db_dan(\"" + debtor + "\"," + std::to_string(sum) + ",\"" + creditor + "\")";
  };
  EXPECT_EQ(file_bytes(dir_ / "db.txt"),
            line(alpha, 430, beta) + note + "\r\n" + line(alpha, 300, kosmos) + "\r\n" +
                line(beta, 130, delta) + "\r\n" + line(beta, 100, epsilon) + "\r\n" +
                line(kosmos, 400, delta) + "\r\n" + line(delta, 50, phobos) + "\r\n" +
                line(delta, 0, alpha) + "\r\n" + line(alpha, 90, beta) + "\r\n" +
                line("\x82", 0, "\x82") + "\r\n");
  const std::string saved = file_bytes(dir_ / "db.txt");
  const ProcessResult again = run({"clear", "--post"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("total cancelled: 0 (0.00%)\n"), std::string::npos) << again.out;
  EXPECT_TRUE(again.out.ends_with("db.txt: nothing to cancel, not written\n")) << again.out;
  EXPECT_EQ(file_bytes(dir_ / "db.txt"), saved);
  EXPECT_EQ(run({"check"}).status, 0);
}

// Many equal debts and parallel ones, so the solver has ties to break: the
// same output and the same saved ledger on every run.
TEST_F(Commands, ClearIsTheSameOnEveryRun) {
  std::mt19937 random(15);
  std::string ledger;
  for (int k = 0; k < 3000; ++k) {
    const auto debtor = random() % 60;
    const auto creditor = random() % 60;
    const auto sum = random() % 4 == 0 ? 100 : random() % 50 + 1;
    ledger += "db_dan(\"F" + std::to_string(debtor) + "\"," + std::to_string(sum) + ",\"F" +
              std::to_string(creditor) + "\")\r\n";
  }
  write("db.txt", ledger);
  write("copy.txt", ledger);
  const ProcessResult first = run({"clear"});
  const ProcessResult second = run({"clear"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("self-check: passed"), std::string::npos) << first.out;
  EXPECT_GT(std::count(first.out.begin(), first.out.end(), '\n'), 1000);
  EXPECT_EQ(second.out, first.out);
  const ProcessResult posted = run({"clear", "--post"});
  const ProcessResult posted_copy = run({"clear", "--post", "-f", "copy.txt"});
  EXPECT_EQ(posted.status, 0);
  EXPECT_EQ(posted_copy.status, 0);
  EXPECT_NE(file_bytes(dir_ / "db.txt"), ledger);
  EXPECT_EQ(file_bytes(dir_ / "db.txt"), file_bytes(dir_ / "copy.txt"));
  const std::string report = first.out.substr(0, first.out.rfind("db.txt: "));
  EXPECT_TRUE(posted.out.starts_with(report));
  EXPECT_TRUE(posted_copy.out.starts_with(report));
}

// count gives the same totals on any number of threads, the listing's
// number of chains among them; a bad thread count is refused before anything
// is read.
TEST_F(Commands, CountIsTheSameOnAnyNumberOfThreads) {
  std::mt19937 random(16);
  std::string ledger;
  const auto firm = [](int level, int i) {  // += only: g++ 12 misreports + at -O3
    std::string name = level == 0 ? "S" : "L";
    if (level == 0) return name;
    name += std::to_string(level);
    name += '_';
    name += std::to_string(i);
    return name;
  };
  for (int level = 0; level < 6; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 6); ++from)
      for (int to = 0; to < 6; ++to) {
        ledger += "db_dan(\"";
        ledger += firm(level, from);
        ledger += "\",";
        ledger += std::to_string(random() % 900);
        ledger += ",\"";
        ledger += firm(level + 1, to);
        ledger += "\")\r\n";
      }
  ledger += "db_dan(\"L3_2\",5,\"L1_4\")\r\n";  // a cycle back up
  write("db.txt", ledger);
  const auto with_threads = [&](const char* threads, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        "sh",          "-c",  "cd \"$1\" && shift && exec \"$@\"",      "sh",
        dir_.string(), "env", std::string("ZACHET_THREADS=") + threads, ZACHET_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  };
  const ProcessResult listed = with_threads("1", {"list", "S", "500"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto chains = std::count(listed.out.begin(), listed.out.end(), '\n');
  EXPECT_GT(chains, 46'656);
  const ProcessResult one = with_threads("1", {"count", "S", "500"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.out.starts_with(std::to_string(chains) + " ")) << one.out;
  for (const char* threads : {"2", "7", "64", ""}) {
    SCOPED_TRACE(threads);
    const ProcessResult counted = with_threads(threads, {"count", "S", "500"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, one.out);
  }
  for (const char* threads : {"0", "-2", "2x", " 2", "65", "100000"}) {
    SCOPED_TRACE(threads);
    const ProcessResult refused = with_threads(threads, {"count", "S", "500"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "zachet: ZACHET_THREADS must be a whole number from 1 to 64\n");
  }
}

// Whether the process holds a file that has no name (the save's O_TMPFILE).
bool holds_unnamed_file(const std::string& pid) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.find("/#") != std::string::npos && target.ends_with("(deleted)")) return true;
  }
  return false;
}

// While another save holds the ledger's lock, clear --post waits with its
// new ledger written, and after a second says so; meanwhile another program
// appends a debt. Once the lock is free the save finds the file changed:
// 2003, status 211, no report.
TEST_F(Commands, ClearPostRefusesALedgerChangedSinceItWasRead) {
  const fs::path pid_file = dir_.string() + ".pid";  // beside the folder: its files are checked
  const testing::HeldLock other((dir_ / ".db.txt.lock").string());
  ASSERT_TRUE(other.lock());
  const auto start = std::chrono::steady_clock::now();
  ProcessResult result;
  std::thread clearing([&] {
    result = run_process({"sh", "-c", "echo $$ > \"$1\" && cd \"$2\" && exec \"$3\" clear --post",
                          "sh", pid_file.string(), dir_.string(), ZACHET_PROGRAM});
  });
  const bool waiting = wait_for([&] {
    std::string pid = file_bytes(pid_file);
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    const bool dot_file = std::any_of(fs::directory_iterator(dir_), fs::directory_iterator(),
                                      [](const fs::directory_entry& entry) {
                                        const std::string name = entry.path().filename().string();
                                        return name.starts_with(".") && name != ".db.txt.lock";
                                      });
    return !pid.empty() && (holds_unnamed_file(pid) || dot_file);
  });
  std::ofstream(dir_ / "db.txt", std::ios::app | std::ios::binary)
      << "db_dan(\"Other\",777,\"Process\")\r\n";
  const auto before = files();
  std::this_thread::sleep_until(start + 1500ms);  // long enough to be told
  other.unlock();
  clearing.join();
  fs::remove(pid_file);
  EXPECT_TRUE(waiting) << "the save never came to wait for the lock";
  EXPECT_EQ(result.status, 211);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, std::string(kWaitingLine) +
                            "zachet: db.txt: error 2003: Ledger changed by another program "
                            "since it was read\n");
  EXPECT_EQ(files(), before);
}

// post waits for another program's save of the ledger, says so after a
// second and then saves; stopped while it waits, it writes nothing.
TEST_F(Commands, PostSaysItWaitsForAnotherSaveAndCanBeStopped) {
  write("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  const testing::HeldLock other((dir_ / ".db.txt.lock").string());
  {
    SCOPED_TRACE("a short wait");
    ASSERT_TRUE(other.lock());
    std::thread releasing([&] {
      std::this_thread::sleep_for(300ms);
      other.unlock();
    });
    const ProcessResult posted = run({"post", "A", "1", "1"});
    releasing.join();
    EXPECT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.err, "");
    EXPECT_EQ(read("db.txt"), "db_dan(\"A\",4,\"B\")\r\n");
  }
  {
    SCOPED_TRACE("a long wait");
    ASSERT_TRUE(other.lock());
    std::thread releasing([&] {
      std::this_thread::sleep_for(1500ms);
      other.unlock();
    });
    const ProcessResult posted = run({"post", "A", "1", "1"});
    releasing.join();
    EXPECT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.err, kWaitingLine);
    EXPECT_EQ(read("db.txt"), "db_dan(\"A\",3,\"B\")\r\n");
  }
  {
    SCOPED_TRACE("Ctrl-C while it waits");
    ASSERT_TRUE(other.lock());
    const fs::path pid_file = dir_.string() + ".pid";
    ProcessResult posted;
    std::thread posting([&] {
      posted = run_process({"sh", "-c", "echo $$ > \"$1\" && cd \"$2\" && exec \"$3\" post A 1 1",
                            "sh", pid_file.string(), dir_.string(), ZACHET_PROGRAM});
    });
    std::string pid;
    ASSERT_TRUE(wait_for([&] {
      pid = file_bytes(pid_file);
      return pid.ends_with('\n');
    }));
    std::this_thread::sleep_for(1500ms);
    kill(std::stoi(pid), SIGINT);
    posting.join();
    fs::remove(pid_file);
    EXPECT_EQ(posted.status, 128 + SIGINT) << posted.err;
    EXPECT_EQ(posted.out, "");
    EXPECT_EQ(read("db.txt"), "db_dan(\"A\",3,\"B\")\r\n");
    other.unlock();
    // Nothing of the stopped save is left for a later one to trip on.
    const ProcessResult later = run({"post", "A", "1", "1"});
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read("db.txt"), "db_dan(\"A\",2,\"B\")\r\n");
  }
}

// Three writers as an unprivileged user, 200 postings each, in a folder
// they may write but not read: exactly the postings reported as saved are
// in the ledger; every other one was refused as out of date, nothing saved.
TEST_F(Commands, RacingPostsInAFolderTheUserMayNotReadLoseNothing) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups"};
  // The save's code is the same in every build; a sanitized start costs
  // tens of milliseconds, 600 of them most of this test.
  const std::string program = unsanitized_program().value_or(ZACHET_PROGRAM);
  std::vector<std::string> probe = as_nobody;
  probe.insert(probe.end(), {"test", "-x", program});
  if (run_process(probe).status != 0)
    GTEST_SKIP() << "setpriv cannot switch users, or the build is in a folder nobody may enter";
  constexpr int kWriters = 3;
  constexpr int kPostings = 200;
  constexpr int kDebt = 1000;
  write("db.txt", "db_dan(\"A\"," + std::to_string(kDebt) + ",\"B\")\r\n");
  ASSERT_EQ(chown((dir_ / "db.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir_ / "db.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0333), 0);
  // Each writer prints "saved" or the status of each posting.
  std::vector<std::string> writer = as_nobody;
  writer.insert(writer.end(),
                {"sh", "-c",
                 "cd \"$1\" || exit 1; i=0; while [ $i -lt \"$3\" ]; do "
                 "if \"$2\" post A 1 1 >/dev/null; then echo saved; else echo \"failed $?\"; fi; "
                 "i=$((i+1)); done",
                 "sh", dir_.string(), program, std::to_string(kPostings)});
  std::vector<ProcessResult> results(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    // 200 starts of a sanitized build on a loaded machine may take 20 s.
    writers.emplace_back(
        [&, w] { results[static_cast<std::size_t>(w)] = run_process(writer, "/dev/null", 50s); });
  for (std::thread& t : writers) t.join();
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);

  int saved = 0;
  for (const ProcessResult& result : results) {
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    int reported = 0;
    for (std::string line; std::getline(lines, line); ++reported) {
      if (line == "saved")
        ++saved;
      else
        EXPECT_EQ(line, "failed 211");  // 2003: another writer saved since this one read
    }
    EXPECT_EQ(reported, kPostings);
  }
  EXPECT_GT(saved, 0);
  EXPECT_EQ(read("db.txt"), "db_dan(\"A\"," + std::to_string(kDebt - saved) + ",\"B\")\r\n");
  // The lock file the writers made: theirs, with the ledger's mode.
  struct stat lock_file {};
  ASSERT_EQ(stat((dir_ / ".db.txt.lock").c_str(), &lock_file), 0);
  EXPECT_EQ(lock_file.st_uid, 65534u);
  EXPECT_EQ(lock_file.st_mode & 07777, 0644u);
}

// The ledger is saved before the report goes out: a report that cannot be
// written is status 8, and the cancellations stand posted.
TEST_F(Commands, ClearPostWithoutItsReportIsStatus8) {
  const ProcessResult result =
      run_process({"sh", "-c", "cd \"$1\" && exec \"$2\" clear --post > /dev/full", "sh",
                   dir_.string(), ZACHET_PROGRAM});
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.err,
            "zachet: standard output: No space left on device\n"
            "zachet: db.txt was written; only its report is lost\n");
  EXPECT_NE(file_bytes(dir_ / "db.txt").find("\",430,\""), std::string::npos);
}

}  // namespace
}  // namespace zachet::e2e
