// The journal end to end on the built program: undo after every writing
// command gives the old bytes back; a ledger changed by another program,
// or whose old bytes are gone, is not undone; log on the worked example;
// writers racing on one ledger; a journal that cannot be written; the
// dialogue's posting on record and undone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"
#include "files/sha256.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string sha256_of(const std::string& bytes) {
  files::Sha256 digest;
  digest.add(bytes);
  return digest.hex();
}

// The search goes on behind the text just put in, so a replacement that itself contains from, such
// as '\'' for ', is not replaced again and again. from must not be empty.
std::string all_replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each line of the journal, parsed.
std::vector<Json> records_in(const std::string& journal) {
  std::vector<Json> records;
  std::size_t start = 0;
  // Only lines that end in a newline count; text behind the last one is passed over, and an empty
  // journal gives no records. Json::parse throws on a line that is not JSON, which fails the test.
  for (std::size_t end = journal.find('\n'); end != std::string::npos;
       start = end + 1, end = journal.find('\n', start))
    records.push_back(Json::parse(journal.substr(start, end - start)));
  return records;
}

// Gives two views of the journal: records() parses the file db.txt.journal itself, logged() parses
// what log prints from it. The tests look for carried_out in the second, where it depends on the
// ledger's present state.
class Journal : public CommandFolderTest {
 protected:
  std::vector<Json> records() const { return records_in(read("db.txt.journal")); }
  std::vector<Json> logged() const {
    const ProcessResult log = run({"log", "--format", "json"});
    EXPECT_EQ(log.status, 0) << log.err;
    return records_in(log.out);
  }
};

// Every way a save rewrites a ledger that undo must not: LF line ends, a
// leading zero, escapes, text behind ")".
TEST_F(Journal, UndoAfterEveryWritingCommandGivesTheOldBytesBack) {
  const std::string sample = sample_ledger();
  const struct {
    const char* what;
    std::string ledger;
  } ledgers[] = {
      {"the sample", sample},
      {"LF line ends", all_replaced(sample, "\r\n", "\n")},
      {"leading zeros", all_replaced(all_replaced(sample, ",500,", ",0500,"), ",300,", ",00300,")},
      {"escapes", sample + "db_dan(\"\xca\\\"\\q\\\\\",3,\"\x80\")\r\n"},
      {"text behind )", all_replaced(sample, ")\r\n", ") % noted\r\n")},
  };
  // A sheet of another ledger, for import to put in its place.
  write("other.txt", "db_dan(\"A\",5,\"B\")\r\n");
  ASSERT_EQ(run({"export", "-f", "other.txt", "-o", "other.csv"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"post", "Альфа", "1000", "1"}, {"clear", "--post"}, {"import", "--replace", "other.csv"}};
  for (const auto& ledger : ledgers) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(ledger.what) + ", " + command[0]);
      // Each round starts without a journal and without the folder of kept old bytes, so that its
      // records are numbered from 1; the message and the record numbers checked below depend on
      // it.
      fs::remove(dir_ / "db.txt.journal");
      fs::remove_all(dir_ / "db.txt.journal.d");
      write("db.txt", ledger.ledger);
      const ProcessResult done = run(command);
      ASSERT_EQ(done.status, 0) << done.err;
      const std::string written = read("db.txt");
      ASSERT_NE(written, ledger.ledger);
      const ProcessResult undone = run({"undo"});
      ASSERT_EQ(undone.status, 0) << undone.err;
      EXPECT_EQ(undone.out, "db.txt: as before record 1\n");
      EXPECT_EQ(read("db.txt"), ledger.ledger);
      // Undoing the undo puts the command's ledger back.
      ASSERT_EQ(run({"undo"}).status, 0);
      EXPECT_EQ(read("db.txt"), written);
      const std::vector<Json> records = logged();
      // An undo adds a record of its own and removes none: the command, the first undo and the
      // second undo make three.
      ASSERT_EQ(records.size(), 3u);
      EXPECT_EQ(records[0]["command"], command[0]);
      EXPECT_EQ(records[0]["before"]["sha256"], sha256_of(ledger.ledger));
      EXPECT_EQ(records[0]["before"]["size"], ledger.ledger.size());
      EXPECT_EQ(records[0]["after"]["sha256"], sha256_of(written));
      // An undo's record names the record it took back. The second undo took back record 2, the
      // first undo, and so brought the command's result back.
      EXPECT_EQ(records[1]["arguments"]["records"], Json::array({1}));
      EXPECT_EQ(records[2]["arguments"]["records"], Json::array({2}));
      for (const Json& record : records) EXPECT_EQ(record["carried_out"], true);
    }
  }
}

// No change another program made is ever lost by an undo.
TEST_F(Journal, ALedgerChangedSinceTheLastRecordIsNotUndone) {
  write("db.txt", sample_ledger());
  ASSERT_EQ(run({"post", "Альфа", "1000", "1"}).status, 0);
  // The foreign edit leaves the posted debts as they were and only adds a line, so an undo here
  // would silently drop that line.
  const std::string edited = read("db.txt") + "db_dan(\"Новая\",1,\"Альфа\")\r\n";
  write("db.txt", edited);
  const std::string journal = read("db.txt.journal");
  const ProcessResult undone = run({"undo"});
  EXPECT_EQ(undone.status, 9);
  EXPECT_EQ(undone.out, "");
  EXPECT_EQ(undone.err,
            "zachet: db.txt: it is not as the journal's last record left it: another program has "
            "changed it since; nothing was undone\n");
  EXPECT_EQ(read("db.txt"), edited);
  EXPECT_EQ(read("db.txt.journal"), journal);
  // The record is shown as not carried out: the ledger is not what it left.
  const ProcessResult log = run({"log"});
  EXPECT_TRUE(log.out.ends_with("\tnot carried out\n")) << log.out;
}

TEST_F(Journal, LogTellsTheWorkedExamplesPosting) {
  write("db.txt", sample_ledger());
  EXPECT_EQ(run({"log"}).out, "");  // no journal yet
  ASSERT_EQ(run({"post", "Альфа", "1000", "1"}).status, 0);
  const ProcessResult log = run({"log"});
  ASSERT_EQ(log.status, 0) << log.err;
  // 1, the time, the user, post, what it changed.
  const std::size_t time_end = log.out.find('\t', 2);
  ASSERT_NE(time_end, std::string::npos) << log.out;
  EXPECT_TRUE(log.out.starts_with("1\t")) << log.out;
  EXPECT_TRUE(log.out.ends_with("\tpost\tchain 1 of Альфа 1000, sum 50: 3 debts lowered\n"))
      << log.out;
  const std::vector<Json> records = logged();
  ASSERT_EQ(records.size(), 1u);
  const Json& record = records[0];
  EXPECT_EQ(record["seq"], 1);
  EXPECT_EQ(record["arguments"], Json::parse(R"({"debtor":"Альфа","amount":1000,"chain":1,
                           "names":["Альфа","Космос","Дельта","Фобос"],"sum":50})"));
  EXPECT_EQ(record["change_count"], 3);
  EXPECT_EQ(record["changes"][0],
            Json::parse(R"({"line_before":6,"line_after":1,"debtor":"Дельта","creditor":"Фобос",
                           "old":50,"new":0})"));
  EXPECT_EQ(record["after"]["sha256"], sha256_of(read("db.txt")));
  const std::string time = record["time"];
  EXPECT_EQ(time.size(), 25u) << time;  // 2026-03-14T09:26:53+03:00
  EXPECT_EQ(log.out.substr(2, time_end - 2), time);
  EXPECT_FALSE(record["user"].get<std::string>().empty());
  // Эпсилон stands in the ledger but not in the posted chain, so it finds nothing. The record's
  // own time without its offset, the first 19 characters, still finds the record: --since includes
  // the moment it names.
  const struct {
    std::vector<std::string> args;
    std::size_t records;
  } filters[] = {
      {{"--firm", "Фобос"}, 1},       {{"--firm", "Эпсилон"}, 0},
      {{"--since", "2000-01-01"}, 1}, {{"--since", time.substr(0, 19)}, 1},
      {{"--since", "2999-01-01"}, 0},
  };
  for (const auto& filter : filters) {
    std::vector<std::string> args = {"log", "--format", "json"};
    args.insert(args.end(), filter.args.begin(), filter.args.end());
    EXPECT_EQ(records_in(run(args).out).size(), filter.records) << filter.args[1];
  }
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--since", "yesterday"}, {"--format", "xml"}, {"--firm", "\xff"}})
    EXPECT_EQ(run({"log", bad[0], bad[1]}).status, 2) << bad[1];
}

// The last N saves keep their old ledger; undo past them is refused.
TEST_F(Journal, OnlyTheLastKeptVersionsCanBeUndone) {
  write("db.txt", sample_ledger());
  ::setenv("ZACHET_JOURNAL_KEEP", "2", 1);
  // ledgers[i] is the ledger after i posts, so "as before record n" means ledgers[n - 1].
  std::vector<std::string> ledgers = {read("db.txt")};
  // The programs started here inherit ZACHET_JOURNAL_KEEP from this process; it is unset after the
  // loop so that later tests do not run with 2.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run({"post", "Альфа", "1", "1"}).status, 0);
    ledgers.push_back(read("db.txt"));
  }
  ::unsetenv("ZACHET_JOURNAL_KEEP");
  // A set, because a directory is listed in no fixed order. Three saves with 2 kept leave the old
  // ledgers of records 2 and 3.
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(dir_ / "db.txt.journal.d"))
    kept.insert(entry.path().filename().string());
  EXPECT_EQ(kept, (std::set<std::string>{"2.before", "3.before"}));
  const ProcessResult too_far = run({"undo", "1"});
  EXPECT_EQ(too_far.status, 9);
  EXPECT_EQ(too_far.err,
            "zachet: db.txt: the bytes from before record 1 are no longer kept; nothing was "
            "undone\n");
  EXPECT_EQ(read("db.txt"), ledgers[3]);
  // Going back to before record 2 also takes back record 3, so the result is ledgers[1], the
  // ledger after the first post.
  const ProcessResult undone = run({"undo", "2"});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "db.txt: as before record 2, 2 records taken back\n");
  EXPECT_EQ(read("db.txt"), ledgers[1]);
  // Records are numbered from 1: 9 is a possible number that has no record and is refused with
  // status 9, while 0 is a wrong argument and gives 2.
  EXPECT_EQ(run({"undo", "9"}).status, 9);
  EXPECT_EQ(run({"undo", "0"}).status, 2);
}

// When its record cannot be written, the ledger is not written either.
TEST_F(Journal, ASaveWhoseRecordCannotBeWrittenWritesNothing) {
  write("db.txt", sample_ledger());
  // A directory in the journal's place makes opening it for writing fail whoever runs the test,
  // root included, which taking away permissions would not.
  fs::create_directory(dir_ / "db.txt.journal");
  const ProcessResult posted = run({"post", "Альфа", "1000", "1"});
  // An exit status has eight bits, so 2001 comes out as 209.
  EXPECT_EQ(posted.status, 2001 % 256);
  EXPECT_EQ(posted.err, "zachet: db.txt: error 2001: Write to a file failed: Is a directory\n");
  EXPECT_EQ(files(), (Files{{"db.txt", sample_ledger()}, {".db.txt.lock", ""}}));
}

// A change list of more than 1,000 debts goes to a file of its own, which
// log still reads for --firm.
TEST_F(Journal, ALongChangeListGoesToAFileOfItsOwn) {
  std::string sheet = "debtor,amount,creditor\r\n";
  for (int i = 0; i < 1500; ++i) {
    sheet += 'F';
    sheet += std::to_string(i);
    sheet += ",1,G\r\n";
  }
  write("big.csv", sheet);
  write("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  const ProcessResult imported = run({"import", "--replace", "big.csv"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::vector<Json> records = this->records();
  ASSERT_EQ(records.size(), 1u);
  // The 1,500 debts of the sheet are added and the one old debt, A to B, is removed.
  EXPECT_EQ(records[0]["change_count"], 1501);
  EXPECT_FALSE(records[0].contains("changes"));
  EXPECT_EQ(records[0]["changes_file"], "db.txt.journal.d/1.changes");
  const std::vector<Json> changes = records_in(read("db.txt.journal.d/1.changes"));
  ASSERT_EQ(changes.size(), 1501u);
  EXPECT_EQ(changes[0], Json::parse(R"({"line_before":1,"line_after":null,"debtor":"A",
                                        "creditor":"B","old":5,"new":null})"));
  EXPECT_EQ(changes[1500]["debtor"], "F1499");
  EXPECT_EQ(records_in(run({"log", "--format", "json", "--firm", "F1499"}).out).size(), 1u);
  EXPECT_EQ(run({"undo"}).status, 0);
  EXPECT_EQ(read("db.txt"), "db_dan(\"A\",5,\"B\")\r\n");
}

// Writers racing on one ledger: every save that succeeds has its record,
// carried out, each from the ledger the one before left; no two carried-out
// records start from the same ledger.
TEST_F(Journal, RacingWritersGiveOneCarriedOutRecordPerLedgerState) {
  // Both debts are 5000 and there are at most 4 * 8 = 32 posts of 1, so the chain from A to C does
  // not run out during the race.
  write("db.txt", "db_dan(\"A\",5000,\"B\")\r\ndb_dan(\"B\",5000,\"C\")\r\n");
  // $1 is the folder and $2 the program. Each writer tries eight posts, counts those that end with
  // status 0 and prints the count; a post that loses the race may fail without failing the test.
  const std::string script =
      "cd \"$1\"; ok=0; for i in 1 2 3 4 5 6 7 8; do \"$2\" post A 1 1 >/dev/null 2>&1 && "
      "ok=$((ok+1)); done; echo $ok";
  std::vector<std::string> argv = {"sh", "-c"};
  std::string all = "";
  for (int w = 0; w < 4; ++w)
    all += "sh -c '" + all_replaced(script, "'", "'\\''") + "' sh \"$1\" \"$2\" & ";
  argv.push_back(all + "wait");
  // The argument behind the script becomes $0, so the folder is $1 and the program $2.
  argv.insert(argv.end(), {"sh", dir_.string(), ZACHET_PROGRAM});
  const ProcessResult raced = run_process(argv);
  ASSERT_EQ(raced.status, 0) << raced.err;
  std::size_t successes = 0;
  for (std::size_t at = 0; at < raced.out.size();) {
    const std::size_t end = raced.out.find('\n', at);
    successes += std::stoul(raced.out.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_GT(successes, 0u);
  std::set<std::string> befores;
  // state is the hash the next carried-out record must start from. It begins with the ledger as
  // written and moves to each record's after, so a gap or a fork in the history fails.
  std::string state = sha256_of("db_dan(\"A\",5000,\"B\")\r\ndb_dan(\"B\",5000,\"C\")\r\n");
  std::size_t carried_out = 0;
  for (const Json& record : logged()) {
    if (!record["carried_out"]) continue;
    ++carried_out;
    EXPECT_TRUE(befores.insert(record["before"]["sha256"]).second) << record.dump();
    EXPECT_EQ(record["before"]["sha256"], state) << record.dump();
    state = record["after"]["sha256"];
  }
  EXPECT_EQ(carried_out, successes);
  EXPECT_EQ(state, sha256_of(read("db.txt")));
  // Each successful post lowered both debts by 1, so with 20 successes both must read 4980. A lost
  // update would leave a larger number.
  const std::string left = std::to_string(5000 - successes);
  const std::string now = read("db.txt");
  EXPECT_NE(now.find("db_dan(\"A\"," + left + ",\"B\")\r\n"), std::string::npos) << now;
  EXPECT_NE(now.find("db_dan(\"B\"," + left + ",\"C\")\r\n"), std::string::npos) << now;
}

class DialogueJournal : public TmuxTest {
 protected:
  // Types the worked example's debtor and amount and pages to the chain number.
  static void up_to_the_chain_number(const TmuxSession& session) {
    // Each prompt is waited for before the next keys are sent, so that they do not reach the
    // screen before it. A failed ASSERT leaves only this function, which is why the tests call it
    // inside ASSERT_NO_FATAL_FAILURE.
    session.type("Альфа");
    session.keys({"Enter"});
    ASSERT_TRUE(session.wait_for_text(kAskAmount)) << session.screen();
    session.type("1000");
    session.keys({"Enter"});
    for (const char* heading : {"Цепочка номер 1:", "Цепочка номер 2:", "Цепочка номер 3:"}) {
      ASSERT_TRUE(session.wait_for_text(heading)) << session.screen();
      session.keys({"Space"});
    }
    ASSERT_TRUE(session.wait_for_text("Введите номер цепочки: ")) << session.screen();
  }
  // args is pasted into the shell's command and split there at spaces, so "post Альфа 1000 1"
  // gives four arguments. exec puts the program in the shell's place, and its exit status comes
  // back unchanged.
  static ProcessResult zachet_in(const fs::path& dir, const std::string& args) {
    return run_process(
        {"sh", "-c", "cd \"$1\" && exec \"$2\" " + args, "sh", dir.string(), ZACHET_PROGRAM});
  }
};

TEST_F(DialogueJournal, ThePostingIsOnRecordAndUndone) {
  SessionOptions options;
  options.files = {{"db.txt", sample_ledger()}};
  const TmuxSession& session = start_until(options, [](const std::string& screen) {
    return screen.find(kAskDebtor) != std::string::npos;
  });
  ASSERT_NO_FATAL_FAILURE(up_to_the_chain_number(session));
  session.type("1");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text(kPressAnyKey)) << session.screen();
  session.keys({"Space"});
  expect_exit(session, 0);
  const std::vector<Json> records = records_in(session.read("db.txt.journal"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["command"], "dialogue");
  EXPECT_EQ(records[0]["arguments"]["chain"], 1);
  EXPECT_EQ(records[0]["arguments"]["sum"], 50);
  EXPECT_EQ(records[0]["change_count"], 3);
  const ProcessResult undone = zachet_in(session.dir(), "undo");
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(session.read("db.txt"), sample_ledger());
}

// The dialogue waits at the chain number while post writes the ledger:
// the dialogue's save is refused, and puts nothing on record.
TEST_F(DialogueJournal, ADialogueRacingPostLeavesOneCarriedOutRecord) {
  SessionOptions options;
  options.files = {{"db.txt", sample_ledger()}};
  const TmuxSession& session = start_until(options, [](const std::string& screen) {
    return screen.find(kAskDebtor) != std::string::npos;
  });
  ASSERT_NO_FATAL_FAILURE(up_to_the_chain_number(session));
  // The dialogue has read the ledger and offers its chains; this post changes the file under it,
  // which makes the 1 typed next out of date.
  ASSERT_EQ(zachet_in(session.dir(), "post Альфа 1000 1").status, 0);
  session.type("1");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("TALVEN ERROR")) << session.screen();
  const std::vector<Json> records = records_in(session.read("db.txt.journal"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["command"], "post");
  EXPECT_EQ(records[0]["after"]["sha256"], sha256_of(session.read("db.txt")));
}

}  // namespace
}  // namespace zachet::e2e
