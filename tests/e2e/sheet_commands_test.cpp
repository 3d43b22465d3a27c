// The built program's firms, post, export and import without a terminal:
// what each prints, its exit status, and every file of the folder after it,
// byte for byte; the worked example posted as the dialogue posts it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;

// The lines of a ledger, each with its CR LF.
std::vector<std::string> lines_of_ledger(const std::string& bytes) {
  std::vector<std::string> lines;
  // Each piece keeps its CR LF, so pieces joined again in any order still form a ledger:
  // "a\r\nb\r\n" gives "a\r\n" (at 0, end 1, three bytes) and then "b\r\n" from at = 3. Text
  // behind the last CR LF is dropped, and empty input gives no lines. The end is set in the loop's
  // condition before anything reads it.
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end + 2 - at));
  return lines;
}

// Works on its own copy and changes the first match alone. The text sought must be there:
// otherwise find gives npos and replace throws std::out_of_range, so a changed sample stops the
// test instead of passing unaltered. Callers put the commas in the text sought, which keeps ",50,"
// from matching inside ",500,".
std::string replaced(std::string line, const std::string& from, const std::string& to) {
  line.replace(line.find(from), from.size(), to);
  return line;
}

// The sample after the offset of 50 along chain 1 (Фобос Дельта Космос
// Альфа), as the README describes it: Дельта owes Фобос 0, Космос owes
// Дельта 350, Альфа owes Космос 250, then the others in their old order.
std::string sample_after_chain_1() {
  const std::vector<std::string> l = lines_of_ledger(sample_ledger());
  // The three debts of the chain come first, in the order the chain prints its firms, each less by
  // 50: 50 to 0, 400 to 350, 300 to 250. The five lines left out of the chain follow unchanged, so
  // a post moves lines as well as altering amounts.
  return replaced(l[5], ",50,", ",0,") + replaced(l[4], ",400,", ",350,") +
         replaced(l[1], ",300,", ",250,") + l[0] + l[2] + l[3] + l[6] + l[7];
}

// A ledger with text behind ")" on its lines 2 and 3.
const std::string kTails =
    "db_dan(\"A\",5,\"B\")\r\n"
    "db_dan(\"B\",3,\"C\") % paid\r\n"
    "db_dan(\"C\",2,\"D\")db_dan(\"X\",1,\"Y\")\r\n"
    "db_dan(\"A\",1,\"C\")\r\n";

// The rows stand in the ledger's own order, and the two debts of Альфа to Бета (500 and 90) stay
// two rows: export neither sorts nor adds up. The same text serves as the input of an import
// further down.
const std::string kSampleCsv =
    "debtor,amount,creditor\r\n"
    "\"Альфа\",500,\"Бета\"\r\n"
    "\"Альфа\",300,\"Космос\"\r\n"
    "\"Бета\",200,\"Дельта\"\r\n"
    "\"Бета\",100,\"Эпсилон\"\r\n"
    "\"Космос\",400,\"Дельта\"\r\n"
    "\"Дельта\",50,\"Фобос\"\r\n"
    "\"Дельта\",70,\"Альфа\"\r\n"
    "\"Альфа\",90,\"Бета\"\r\n";

// Each run starts from the files given.
class SheetCommands : public CommandFolderTest {
 protected:
  // The folder is emptied first, hidden files and subfolders included, because a save leaves a
  // lock file behind and some runs make new files. Without that, what one run left would show up
  // in the comparison of the next.
  void lay_out(const Files& files) const {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) write(name, bytes);
  }
};

// One table drives the whole test. Each row gets the same fresh set of files, so rows may be
// added, removed or reordered without touching the others, and a post in one row is not seen by
// the next.
TEST_F(SheetCommands, EachCommandsOutputStatusAndFiles) {
  // 150 lines with a note behind ")": the first 100 named, then the count.
  std::string many_tails;
  // The sheet has all 150 rows, though only 100 of the notes are reported: the limit is on the
  // messages, not on the data.
  std::string many_tails_csv = "debtor,amount,creditor\r\n";
  std::string many_tails_err;
  for (int k = 1; k <= 150; ++k) {
    many_tails += "db_dan(\"A\"," + std::to_string(k) + ",\"B\") note\r\n";
    many_tails_csv += "\"A\"," + std::to_string(k) + ",\"B\"\r\n";
    if (k <= 100)
      many_tails_err += "zachet: notes.txt:" + std::to_string(k) +
                        ": the text behind \")\" is not in the sheet\n";
  }
  // The closing count belongs to a list that was cut short. With the two tails of tails.txt,
  // further down, both lines are named and no count follows.
  many_tails_err +=
      "zachet: notes.txt: 150 lines have text behind \")\", the first 100 named above; the "
      "sheet carries none of it\n";
  // All these files are present in every run, even those a command has no use for, so a write to
  // the wrong one is noticed. good.csv mixes what import accepts: a byte-order mark, a heading in
  // mixed case, names with and without quotes, and a last row ended by LF alone. Its mark is a
  // separate literal because a D right behind \xBF would be read as one more hex digit.
  const Files start = {
      {"notes.txt", many_tails},
      // Line ends of CR alone: one line, its first fact the only debt.
      {"cr.txt", "db_dan(\"A\",1,\"B\")\rdb_dan(\"B\",2,\"C\")\r"},
      {"db.txt", sample_ledger()},
      {"tails.txt", kTails},
      {"bad.txt", "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"B\",5 ,\"C\")\r\n"},
      {"good.csv",
       "\xEF\xBB\xBF"
       "DEBTOR;Amount;creditor\r\n\"A\";5;\"B\"\r\nC;-7;\"D E\"\n"},
      {"bad.csv",
       "debtor,amount,creditor\r\n\"A\",x,\"B\"\r\n\"A\",5\r\n\"€\",5,\"B\"\r\n"
       "\"A\",40000,\"B\"\r\n"},
  };
  // An error with a four-digit number leaves as its low eight bits, all that an exit status keeps:
  // 1109 % 256 is 85 and 1027 % 256 is 3. The smaller statuses in the table are given as they are.
  const struct {
    std::vector<std::string> args;
    int status;
    // A posted chain prints its number, its sum and its firms from the last creditor back to the
    // debtor. The sum is the smallest of the amount given and the debts on the way: for A with 10
    // in tails.txt, chain 2 has debts of 5, 3 and 2, so 2 is taken from each, leaving 3, 1 and 0.
    // With --chain no number was given, and none is printed.
    std::string out;
    // A refused post prints nothing on standard output and says here that nothing was posted. The
    // -32768 row shows the range check: taking -32768 from Бета's debt of 100 to Эпсилон would
    // make it 32868, above 32767, so no debt of the chain is altered.
    std::string err;
    // Empty for refusals, dry runs and plain printing, which must leave the folder exactly as laid
    // out. Lock files are not listed: the loop below adds one for each name given here.
    Files changed;  // files made or changed; every other stays as it was
  } cases[] = {
      {{"firms"},
       0,
       "firm\towes\towed\tnet\tdebts\n"
       "Альфа\t890\t70\t-820\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Космос\t400\t300\t-100\t2\n"
       "Дельта\t120\t600\t480\t4\n"
       "Эпсилон\t0\t100\t100\t1\n"
       "Фобос\t0\t50\t50\t1\n",
       "",
       {}},
      {{"firms", "--sort", "name"},
       0,
       "firm\towes\towed\tnet\tdebts\n"
       "Альфа\t890\t70\t-820\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Дельта\t120\t600\t480\t4\n"
       "Космос\t400\t300\t-100\t2\n"
       "Фобос\t0\t50\t50\t1\n"
       "Эпсилон\t0\t100\t100\t1\n",
       "",
       {}},
      {{"firms", "--sort", "owes", "-f", "tails.txt"},
       0,
       "firm\towes\towed\tnet\tdebts\nA\t6\t0\t-"
       "6\t2\nB\t3\t5\t2\t2\nC\t2\t4\t2\t3\nD\t0\t2\t2\t1\n",
       "",
       {}},
      {{"firms", "--sort", "net"},
       0,
       "firm\towes\towed\tnet\tdebts\n"
       "Дельта\t120\t600\t480\t4\n"
       "Бета\t300\t590\t290\t4\n"
       "Эпсилон\t0\t100\t100\t1\n"
       "Фобос\t0\t50\t50\t1\n"
       "Космос\t400\t300\t-100\t2\n"
       "Альфа\t890\t70\t-820\t4\n",
       "",
       {}},
      {{"firms", "--sort", "size"}, 2, "", "zachet: --sort must be name, net or owes\n", {}},
      {{"firms", "-f", "bad.txt"},
       85,
       "",
       "zachet: bad.txt:2: error 1109: Missing , or ), or the closing quote of a name\n",
       {}},
      {{"firms", "-f", "none.txt"},
       3,
       "",
       "zachet: none.txt: error 1027: File cannot be opened or created: No such file or "
       "directory\n",
       {}},

      {{"post", "Альфа", "1000", "1"},
       0,
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\n",
       "",
       {{"db.txt", sample_after_chain_1()}}},
      {{"post", "Альфа", "1000", "1", "--dry-run"},
       0,
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\n"
       "why\t6\tДельта\tФобос\t50\n"
       "graph\tzachet graph --chain \"$(printf '%s\\t%s\\t%s\\t%s\\t%s' 50 'Фобос' 'Дельта' "
       "'Космос' 'Альфа')\" -o chain.svg\n"
       "before\t6\tdb_dan(\"Дельта\",50,\"Фобос\")\n"
       "after\t1\tdb_dan(\"Дельта\",0,\"Фобос\")\n"
       "before\t5\tdb_dan(\"Космос\",400,\"Дельта\")\n"
       "after\t2\tdb_dan(\"Космос\",350,\"Дельта\")\n"
       "before\t2\tdb_dan(\"Альфа\",300,\"Космос\")\n"
       "after\t3\tdb_dan(\"Альфа\",250,\"Космос\")\n",
       "",
       {}},
      {{"post", "-f", "tails.txt", "A", "10", "2", "--dry-run"},
       0,
       "2\t2\tD\tC\tB\tA\n"
       "why\t3\tC\tD\t2\n"
       "graph\tzachet graph -f tails.txt --chain \"$(printf '%s\\t%s\\t%s\\t%s\\t%s' 2 D C B A)\" "
       "-o chain.svg\n"
       "before\t3\tdb_dan(\"C\",2,\"D\")db_dan(\"X\",1,\"Y\")\n"
       "after\t1\tdb_dan(\"C\",0,\"D\")db_dan(\"X\",1,\"Y\")\n"
       "before\t2\tdb_dan(\"B\",3,\"C\") % paid\n"
       "after\t2\tdb_dan(\"B\",1,\"C\") % paid\n"
       "before\t1\tdb_dan(\"A\",5,\"B\")\n"
       "after\t3\tdb_dan(\"A\",3,\"B\")\n",
       "",
       {}},
      {{"post", "-f", "tails.txt", "A", "10", "2", "--expect", "D\tC\tB\tA"},
       0,
       "2\t2\tD\tC\tB\tA\n",
       "",
       {{"tails.txt",
         "db_dan(\"C\",0,\"D\")db_dan(\"X\",1,\"Y\")\r\n"
         "db_dan(\"B\",1,\"C\") % paid\r\n"
         "db_dan(\"A\",3,\"B\")\r\n"
         "db_dan(\"A\",1,\"C\")\r\n"}}},
      {{"post", "Альфа", "1000", "2", "--expect", "Фобос\tДельта\tБета\tАльфа"},
       5,
       "",
       "zachet: chain 2 is not the chain expected: it is now \"Эпсилон\tБета\tАльфа\"; nothing "
       "was posted\n",
       {}},
      {{"post", "Альфа", "1000", "4"},
       5,
       "",
       "zachet: no chain 4: \"Альфа\" with 1000 has 3 chains; nothing was posted\n",
       {}},
      {{"post", "Фобос", "1000", "1", "--dry-run"},
       5,
       "",
       "zachet: no chain 1: \"Фобос\" with 1000 has 0 chains; nothing was posted\n",
       {}},
      {{"post", "Альфа", "1000", "0"},
       5,
       "",
       "zachet: no chain 0: chains are numbered from 1; nothing was posted\n",
       {}},
      {{"post", "Альфа", "-32768", "2"},
       5,
       "",
       "zachet: the offset of -32768 along chain 2 is refused: a debt would leave "
       "-32768..32767; nothing was posted\n",
       {}},
      {{"post", "Альфа ", "1000", "1"},
       4,
       "",
       "zachet: no firm named \"Альфа \" in db.txt; near names: \"Альфа\"\n",
       {}},
      {{"post", "-f", "bad.txt", "A", "5", "1"},
       85,
       "",
       "zachet: bad.txt:2: error 1109: Missing , or ), or the closing quote of a name\n",
       {}},
      {{"post", "Альфа", "1000"},
       2,
       "",
       "zachet: post needs DEBTOR, AMOUNT and N or --chain LINE\n",
       {}},
      // The line best prints, or the names alone.
      {{"post", "Альфа", "1000", "--chain", "50\tФобос\tДельта\tКосмос\tАльфа"},
       0,
       "50\tФобос\tДельта\tКосмос\tАльфа\n",
       "",
       {{"db.txt", sample_after_chain_1()}}},
      {{"post", "Альфа", "1000", "--chain", "Фобос\tДельта\tКосмос\tАльфа", "--dry-run"},
       0,
       "50\tФобос\tДельта\tКосмос\tАльфа\n"
       "why\t6\tДельта\tФобос\t50\n"
       "graph\tzachet graph --chain \"$(printf '%s\\t%s\\t%s\\t%s\\t%s' 50 'Фобос' 'Дельта' "
       "'Космос' 'Альфа')\" -o chain.svg\n"
       "before\t6\tdb_dan(\"Дельта\",50,\"Фобос\")\n"
       "after\t1\tdb_dan(\"Дельта\",0,\"Фобос\")\n"
       "before\t5\tdb_dan(\"Космос\",400,\"Дельта\")\n"
       "after\t2\tdb_dan(\"Космос\",350,\"Дельта\")\n"
       "before\t2\tdb_dan(\"Альфа\",300,\"Космос\")\n"
       "after\t3\tdb_dan(\"Альфа\",250,\"Космос\")\n",
       "",
       {}},
      {{"post", "Альфа", "1000", "--chain", "100\tФобос\tДельта\tКосмос\tАльфа"},
       5,
       "",
       "zachet: the chain's sum is now 50, not 100; nothing was posted\n",
       {}},
      {{"post", "Альфа", "30", "--chain", "Дельта\tКосмос\tАльфа"},
       5,
       "",
       "zachet: \"Дельта\tКосмос\tАльфа\" is not a chain from \"Альфа\": not each firm owes the "
       "next, a firm comes twice, or the first owes something; nothing was posted\n",
       {}},
      // list's whole line: the sum must still be that sum.
      {{"post", "Альфа", "1000", "1", "--expect", "1\t50\tФобос\tДельта\tКосмос\tАльфа"},
       0,
       "1\t50\tФобос\tДельта\tКосмос\tАльфа\n",
       "",
       {{"db.txt", sample_after_chain_1()}}},
      {{"post", "Альфа", "1000", "1", "--expect", "1\t60\tФобос\tДельта\tКосмос\tАльфа"},
       5,
       "",
       "zachet: the sum of chain 1 is now 50, not the 60 expected; nothing was posted\n",
       {}},
      {{"post", "Альфа", "1000", "1", "--expect", "2\t100\tЭпсилон\tБета\tАльфа"},
       2,
       "",
       "zachet: --expect is the line of chain 2, not of N\n",
       {}},
      {{"post", "Альфа", "1000", "1", "--chain", "Фобос\tДельта\tКосмос\tАльфа"},
       2,
       "",
       "zachet: --chain names the chain: N is not given with it\n",
       {}},
      {{"post", "Альфа", "1000", "--chain", "1\t50\tФобос\tДельта\tКосмос\tАльфа"},
       2,
       "",
       "zachet: --chain takes best's line (the sum and the names), not list's\n",
       {}},
      {{"post", "Альфа", "1000", "--chain", "Альфа"},
       2,
       "",
       "zachet: --chain is no chain: a chain has at least two firms\n",
       {}},
      {{"post", "Альфа", "1000", "first"}, 2, "", "zachet: N must be a whole number\n", {}},
      {{"post", "Альфа", "1000", "1", "--expect", "\xFF"},
       2,
       "",
       "zachet: --expect is not valid UTF-8\n",
       {}},

      {{"export"}, 0, kSampleCsv, "", {}},
      {{"export", "--separator", ";", "--bom"},
       0,
       "\xEF\xBB\xBF"
       "debtor;amount;creditor\r\n"
       "\"Альфа\";500;\"Бета\"\r\n"
       "\"Альфа\";300;\"Космос\"\r\n"
       "\"Бета\";200;\"Дельта\"\r\n"
       "\"Бета\";100;\"Эпсилон\"\r\n"
       "\"Космос\";400;\"Дельта\"\r\n"
       "\"Дельта\";50;\"Фобос\"\r\n"
       "\"Дельта\";70;\"Альфа\"\r\n"
       "\"Альфа\";90;\"Бета\"\r\n",
       "",
       {}},
      {{"export", "-o", "sample.csv"}, 0, "", "", {{"sample.csv", kSampleCsv}}},
      {{"export", "-f", "tails.txt"},
       0,
       "debtor,amount,creditor\r\n\"A\",5,\"B\"\r\n\"B\",3,\"C\"\r\n\"C\",2,\"D\"\r\n"
       "\"A\",1,\"C\"\r\n",
       "zachet: tails.txt:2: the text behind \")\" is not in the sheet\n"
       "zachet: tails.txt:3: the text behind \")\" is not in the sheet\n",
       {}},
      {{"export", "-f", "notes.txt"}, 0, many_tails_csv, many_tails_err, {}},
      {{"export", "-f", "cr.txt"},
       0,
       "debtor,amount,creditor\r\n\"A\",1,\"B\"\r\n",
       "zachet: cr.txt:1: the text behind \")\" is not in the sheet\n",
       {}},
      {{"export", "-o", "no/such/folder.csv"},
       3,
       "",
       "zachet: no/such/folder.csv: error 1027: File cannot be opened or created: No such "
       "file or directory\n",
       {}},
      {{"export", "-o", "db.txt"},
       2,
       "",
       "zachet: -o db.txt is the ledger itself; nothing was written\n",
       {}},
      {{"export", "--separator", "\t"}, 2, "", "zachet: --separator must be ',', ';' or tab\n", {}},
      {{"export", "-f", "bad.txt", "-o", "bad.csv"},
       85,
       "",
       "zachet: bad.txt:2: error 1109: Missing , or ), or the closing quote of a name\n",
       {}},

      {{"import", "-f", "new.txt", "good.csv", "--separator", ";"},
       0,
       "",
       "",
       {{"new.txt", "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"C\",-7,\"D E\")\r\n"}}},
      {{"import", "-f", "new.txt", "bad.csv"},
       7,
       "",
       "zachet: bad.csv: row 2: the amount is not a whole number (an optional - and digits)\n"
       "zachet: bad.csv: row 3: 2 fields: a field is missing (debtor,amount,creditor)\n"
       "zachet: bad.csv: row 4: the debtor holds \u20AC (U+20AC), a character with no code page "
       "866 "
       "byte\n"
       "zachet: bad.csv: row 5: the amount is outside -32768..32767\n"
       "zachet: bad.csv: 4 problems (read as UTF-8, guessed; --encoding tells it); new.txt was not "
       "written\n",
       {}},
      {{"import", "-f", "new.txt", "good.csv"},
       7,
       "",
       "zachet: good.csv: row 1: no header row: debtor,amount,creditor expected, and this one is "
       "separated by ';': try --separator ';'\n"
       "zachet: good.csv: row 2: a quote out of place (a quoted field ends at a separator or the "
       "row's end, and a quote inside a field is doubled): the rows after it are not read\n"
       "zachet: good.csv: 2 problems (read as UTF-8, guessed; --encoding tells it); new.txt was "
       "not written\n",
       {}},
      {{"import", "good.csv", "--separator", ";"},
       2,
       "",
       "zachet: db.txt exists; import replaces a ledger only with --replace; nothing was "
       "written\n",
       {}},
      {{"import", "good.csv", "--separator", ";", "--replace"},
       0,
       "",
       "",
       {{"db.txt", "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"C\",-7,\"D E\")\r\n"}}},
      {{"import", "-f", "new.txt", "none.csv"},
       3,
       "",
       "zachet: none.csv: error 1027: File cannot be opened or created: No such file or "
       "directory\n",
       {}},
      {{"import"}, 2, "", "zachet: import needs FILE.csv\n", {}},
  };
  for (const auto& c : cases) {
    // The arguments joined by blanks, so that a failure names the row it came from.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    // Must come before the run: the expected files below are worked out from this same set.
    lay_out(start);
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // Begins as a copy of the starting files; an entry of the row then replaces a file, as db.txt
    // after a post, or adds one, as new.txt after an import.
    Files expected = start;
    for (const auto& [name, bytes] : c.changed) {
      expected[name] = bytes;
      // For db.txt this is an empty .db.txt.lock. A row that changes nothing expects no lock file
      // either, so a dry run or a refused post that left one would fail.
      expected["." + name + ".lock"] = "";  // every save's lock file stays
    }
    // The whole folder is compared, names and bytes, so a temporary file left behind or an input
    // file altered fails the row just as a wrong ledger does.
    EXPECT_EQ(files(), expected);
  }
}

// Whatever prints says so when standard output cannot be written; the
// ledger stays as it was.
TEST_F(SheetCommands, AFullDiskIsStatus74) {
  // The post is a dry run, so it has only its output to deliver and no change to the ledger is
  // due. These strings are pieces of shell text, which is why the name carries its own quotes.
  for (const char* command :
       {"firms", "export", "export --bom", "post \"Альфа\" 1000 1 --dry-run"}) {
    SCOPED_TRACE(command);
    lay_out({{"db.txt", sample_ledger()}});
    // A shell is needed for the redirection. The folder and the program travel as $1 and $2 and
    // are not parsed as script; the "sh" before them fills $0. exec puts the program in the
    // shell's place, so the status is the program's own. Opening /dev/full succeeds and each write
    // to it fails for want of space, so the error arises while printing.
    const ProcessResult result =
        run_process({"sh", "-c", std::string("cd \"$1\" && exec \"$2\" ") + command + " >/dev/full",
                     "sh", dir_.string(), ZACHET_PROGRAM});
    EXPECT_EQ(result.status, 74);
    EXPECT_EQ(result.err, "zachet: standard output: No space left on device\n");
    // The ledger is the only file there: not even a lock file was made.
    EXPECT_EQ(files(), (Files{{"db.txt", sample_ledger()}}));
  }
}

// Every command that writes clears what killed saves of its file left, and
// only that: the user's own temporary files of much the same names, and the
// folder's lock file, stay as they were.
TEST_F(SheetCommands, ASaveClearsOnlyTheProgramsOwnLeftovers) {
  // Each name misses the form of the program's own temporary files, .NAME.zachet-XXXXXX.tmp, by a
  // little: .db.txt.Ab3dE9.tmp has no "zachet-", .db.txt.zachet-.tmp has no six characters behind
  // it, and db.txt.zachet-Ab3dE9.tmp has no leading dot. A looser pattern in the clearing would
  // delete one of them.
  const Files others = {{".db.txt.backup.tmp", "mine"},  {".db.txt.SAVED1.tmp", "mine"},
                        {".db.txt.Ab3dE9.tmp", "mine"},  {".db.txt.lock", ""},
                        {".s.csv.before.tmp", "mine"},   {".s.csv.Ab3dE9.tmp", "mine"},
                        {".db.txt.zachet-.tmp", "mine"}, {"db.txt.zachet-Ab3dE9.tmp", "mine"}};
  const struct {
    std::vector<std::string> args;
    // The file the command replaces, which is not always the one it is given: import reads s.csv
    // but writes db.txt, and export reads db.txt but writes s.csv. Leftovers are cleared for the
    // file written alone.
    std::string written;
  } cases[] = {
      {{"post", "Альфа", "1000", "1"}, "db.txt"},
      {{"clear", "--post"}, "db.txt"},
      {{"import", "s.csv", "--replace"}, "db.txt"},
      {{"export", "-o", "s.csv"}, "s.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Both leftovers are laid out for every command, so each run shows at once that one is removed
    // and the other stays. The ledger and the sheet are both valid, which lets all four commands
    // succeed.
    Files before = others;
    before["db.txt"] = sample_ledger();
    before["s.csv"] = kSampleCsv;
    before[".db.txt.zachet-Ab3dE9.tmp"] = "left over";
    before[".s.csv.zachet-Qw3rT5.tmp"] = "left over";
    lay_out(before);
    const ProcessResult result = run(c.args);
    // A failed command may never have reached the clearing, so the checks below would say little;
    // the test ends here with the program's message.
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string leftover =
        c.written == "db.txt" ? ".db.txt.zachet-Ab3dE9.tmp" : ".s.csv.zachet-Qw3rT5.tmp";
    const Files after = files();
    // A file counts as kept only if it is still there with the same bytes; one that was emptied or
    // rewritten fails like one that was deleted.
    auto kept = [&](const std::string& name, const std::string& bytes) {
      const auto found = after.find(name);
      return found != after.end() && found->second == bytes;
    };
    EXPECT_EQ(after.count(leftover), 0u);
    // Checked name by name and not as a whole folder, since the written file differs from command
    // to command and export adds a lock file for s.csv that was not there before.
    for (const auto& [name, bytes] : others) EXPECT_TRUE(kept(name, bytes)) << name;
    // The other file's leftover is no concern of this save.
    for (const std::string name : {".db.txt.zachet-Ab3dE9.tmp", ".s.csv.zachet-Qw3rT5.tmp"})
      if (name != leftover) {
        EXPECT_TRUE(kept(name, "left over")) << name;
      }
  }
}

// A script that posts two chains of one listing: the first post renumbers
// the chains, so the second, given the names it listed, is refused; given
// the new number of those names, it posts them.
TEST_F(SheetCommands, AnExpectedChainIsRefusedOnceAnotherPostRenumberedIt) {
  lay_out({{"db.txt", sample_ledger()}});
  const ProcessResult listed = run({"list", "Альфа", "1000"});
  // The rest of the test depends on these numbers, so it stops if they differ. Each sum is the
  // smallest debt on its chain: chain 2 has 500 and 100, hence 100.
  ASSERT_EQ(listed.out,
            "1\t50\tФобос\tДельта\tКосмос\tАльфа\n"
            "2\t100\tЭпсилон\tБета\tАльфа\n"
            "3\t50\tФобос\tДельта\tБета\tАльфа\n");
  const ProcessResult first =
      run({"post", "Альфа", "1000", "1", "--expect", "Фобос\tДельта\tКосмос\tАльфа"});
  EXPECT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(read("db.txt"), sample_after_chain_1());

  // The number is the one from the listing above, now out of date. The first post moved Альфа's
  // debt to Космос ahead of its debt to Бета, and the chain through Космос, which had been first,
  // is now last. The number alone would have posted another chain; the expected names are what
  // stops it.
  const ProcessResult stale =
      run({"post", "Альфа", "1000", "2", "--expect", "Эпсилон\tБета\tАльфа"});
  EXPECT_EQ(stale.status, 5);
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err,
            "zachet: chain 2 is not the chain expected: it is now \"Фобос\tДельта\tБета\tАльфа\"; "
            "nothing was posted\n");
  EXPECT_EQ(read("db.txt"), sample_after_chain_1());

  // Дельта now owes Фобос 0, so both chains through that debt have the sum 0, yet they are still
  // listed and still take up numbers.
  EXPECT_EQ(run({"list", "Альфа", "1000"}).out,
            "1\t100\tЭпсилон\tБета\tАльфа\n"
            "2\t0\tФобос\tДельта\tБета\tАльфа\n"
            "3\t0\tФобос\tДельта\tКосмос\tАльфа\n");
  const ProcessResult renumbered =
      run({"post", "Альфа", "1000", "1", "--expect", "Эпсилон\tБета\tАльфа"});
  EXPECT_EQ(renumbered.status, 0) << renumbered.err;
  EXPECT_EQ(renumbered.out, "1\t100\tЭпсилон\tБета\tАльфа\n");
  // Taken from the ledger after the first post, so the numbering differs from the sample's: l[3]
  // is Альфа's 500 to Бета and l[5] is Бета's 100 to Эпсилон. Альфа's second debt to Бета, the 90
  // in l[7], stays as it is: the offset comes off the first one alone.
  const std::vector<std::string> l = lines_of_ledger(sample_after_chain_1());
  // Бета owes Эпсилон 0 and Альфа owes Бета 400 go to the front.
  EXPECT_EQ(read("db.txt"), replaced(l[5], ",100,", ",0,") + replaced(l[3], ",500,", ",400,") +
                                l[0] + l[1] + l[2] + l[4] + l[6] + l[7]);
}

// Names that could break a row or a field of the sheet, or a line of the
// ledger: every one comes back byte for byte, with either separator, with
// and without the byte-order mark.
TEST_F(SheetCommands, ExportThenImportGivesBackTheSameLedger) {
  std::string every_byte;  // as db.txt writes it: \" \\ \n escaped, a CR it cannot keep
  // An int counts here, since a char could not hold 255 on every platform and the loop might not
  // end. It starts at 1, so the zero byte is left out; without CR, 254 different bytes remain, and
  // three of them take two bytes each in the ledger.
  for (int b = 1; b < 256; ++b) {
    if (b == '\r') continue;
    if (b == '"')
      every_byte += "\\\"";
    else if (b == '\\')
      every_byte += "\\\\";
    else if (b == '\n')
      every_byte += "\\n";
    else
      every_byte += static_cast<char>(b);
  }
  // The amounts include both ends of the range, -32768 and 32767, as well as 0 and -1. Empty names
  // stand as creditor alone and on both sides, and a name with control bytes appears once as
  // debtor and once as creditor, so both columns of the sheet are tried.
  const std::string ledger =
      "db_dan(\"" + every_byte +
      "\",-32768,\"\")\r\n"
      "db_dan(\"a \\\"quoted\\\", name; with both\",32767,\" blanks at the ends \")\r\n"
      "db_dan(\"two\\nlines\",0,\"\\\\back\\\\slash\")\r\n"
      "db_dan(\"\x1B[2J\x07\",5,\"\x80\xAB\xEC\xE4\xA0\")\r\n"
      "db_dan(\"\x80\xAB\xEC\xE4\xA0\",5,\"\x1B[2J\x07\")\r\n"
      "db_dan(\"\",-1,\"\")\r\n";
  for (const char* separator : {",", ";"}) {
    for (const bool bom : {false, true}) {
      SCOPED_TRACE(std::string(separator) + (bom ? " with the mark" : ""));
      // Also removes again.txt from the round before. Import refuses to overwrite a ledger without
      // --replace, so the second round would fail if it were still there.
      lay_out({{"db.txt", ledger}});
      // Makes sure the ledger itself is valid before the sheet is blamed for anything. The second
      // run of check takes place only on a failure, to show what it printed.
      ASSERT_EQ(run({"check"}).status, 0) << run({"check"}).out;
      // The order matters: "-o" and its file name must stay at positions 1 and 2, from where they
      // are cut out below for the run through standard output.
      std::vector<std::string> out = {"export", "-o", "sheet.csv", "--separator", separator};
      if (bom) out.push_back("--bom");
      const ProcessResult exported = run(out);
      ASSERT_EQ(exported.status, 0) << exported.err;
      // No record has text behind its ")", so export has nothing to warn about.
      EXPECT_EQ(exported.err, "");
      const std::string sheet = read("sheet.csv");
      // Compared with the flag and not merely tested, so a mark that appears unasked fails as well
      // as one that is missing.
      EXPECT_EQ(sheet.starts_with("\xEF\xBB\xBF"), bom);
      // No control byte reaches the sheet: each is its glyph.
      for (const char c : sheet)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n')
            << static_cast<int>(c);
      // Import is told the separator but not whether there is a mark: it has to cope with both by
      // itself.
      const ProcessResult imported =
          run({"import", "-f", "again.txt", "sheet.csv", "--separator", separator});
      ASSERT_EQ(imported.status, 0) << imported.err;
      // The comparison is with the original bytes, escapes included, so what export turns into
      // glyphs or quoted fields has to be turned back exactly, over every byte of the first name.
      EXPECT_EQ(read("again.txt"), ledger);
      // Through standard output the same sheet.
      out.erase(out.begin() + 1, out.begin() + 3);
      // With positions 1 and 2 erased the command is export, --separator, its value and, where
      // asked for, --bom.
      EXPECT_EQ(run(out).out, sheet);
    }
  }
}

// The dialogue's own posting of chain 1 of the worked example, typed in a
// terminal, leaves the very ledger `post Альфа 1000 1` leaves.
class PostAsTheDialogue : public TmuxTest {};

TEST_F(PostAsTheDialogue, TheWorkedExampleGivesTheSameLedger) {
  SessionOptions options;
  options.files = {{"db.txt", sample_ledger()}};
  // Typing may begin only once the first question is on the screen; every later answer waits for
  // its own prompt in the same way, so no key arrives before the program asks for it.
  const TmuxSession& session = start_until(options, [](const std::string& screen) {
    return screen.find(kAskDebtor) != std::string::npos;
  });
  session.type("Альфа");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(kAskAmount)) << session.screen();
  session.type("1000");
  session.keys({"Enter"});
  // One heading for each of the three chains that Альфа has with 1000. The dialogue stops after
  // each until a key is pressed, so a different number of chains would leave this loop waiting or
  // the next prompt unreached.
  for (const char* heading : {"Цепочка номер 1:", "Цепочка номер 2:", "Цепочка номер 3:"}) {
    ASSERT_TRUE(session.wait_for_text(heading)) << session.screen();
    session.keys({"Space"});
  }
  ASSERT_TRUE(session.wait_for_text("Введите номер цепочки: ")) << session.screen();
  session.type("1");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(kPressAnyKey)) << session.screen();
  // Looked for before the last key is sent, since that key ends the program. The text is not
  // waited for: it must already be there when the request for a key appears.
  ASSERT_NE(session.screen().find("Зачет произведен."), std::string::npos) << session.screen();
  session.keys({"Space"});
  expect_exit(session, 0);
  const std::string by_the_dialogue = session.read("db.txt");
  // Fixed against the expected ledger first; the comparison at the end would also hold if the
  // dialogue and the command were wrong in the same way.
  EXPECT_EQ(by_the_dialogue, sample_after_chain_1());

  // A folder of its own, because the session's db.txt has already been posted to and the command
  // needs the untouched sample.
  const fs::path dir = session.dir() / "by-post";
  fs::create_directory(dir);
  // The stream is a temporary, closed at the end of this statement, so the whole ledger is on disk
  // before the program starts.
  std::ofstream(dir / "db.txt", std::ios::binary) << sample_ledger();
  const ProcessResult posted =
      run_process({"sh", "-c", "cd \"$1\" && exec \"$2\" post Альфа 1000 1", "sh", dir.string(),
                   ZACHET_PROGRAM});
  EXPECT_EQ(posted.status, 0) << posted.err;
  EXPECT_EQ(file_bytes(dir / "db.txt"), by_the_dialogue);
}

}  // namespace
}  // namespace zachet::e2e
