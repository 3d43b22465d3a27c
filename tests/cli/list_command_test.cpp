/*
 * Runs the listing of debt chains, as lines or as a count, and checks its bytes, error text, exit
 * status and system calls. batch() gives a run temporary files for output and errors and reads
 * them back. Ledger names are CP866 bytes and the expected output is UTF-8, so the comparisons
 * cover the conversion too. A simpler listing, built from the whole chain table, is the reference
 * for the random ledgers. Calls that fail on purpose show how a failed, interrupted or abandoned
 * write ends a run.
 */
#include "cli/list_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/integer_text.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"
#include "offset/chain_table.h"
#include "support/complete_ledger.h"
#include "support/fact_text.h"
#include "support/fault_system_calls.h"
#include "support/random_ledger.h"
#include "support/scratch_dir.h"
#include "text/cp866.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

struct BatchResult {
  int status;
  std::string out;
  std::string err;
};

// Passes no ledger name, so the run reads db.txt: a test writes that file first, or leaves it out
// to get the error of a missing one.
BatchResult batch(BatchOutput output, std::string_view debtor, std::int16_t limit,
                  files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The listing closes its descriptor: give it one of its own.
  const int out_fd = ::dup(fileno(out));
  const int status = run_batch_listing(output, debtor, limit, files, out_fd, err);
  // fcntl fails with -1 on a closed descriptor, so this holds only if the listing closed out_fd.
  // The temporary file itself stays open through out.
  EXPECT_EQ(::fcntl(out_fd, F_GETFD), -1) << "the output is left open";
  auto text = [](std::FILE* f) {
    // A duplicated descriptor shares its file position with the original, so out stands at the end
    // of what the listing wrote. Rewinding also flushes what err still buffers.
    std::rewind(f);
    std::string s;
    // c is an int so that a byte 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  };
  return {status, text(out), text(err)};
}

class BatchListingTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
  files::PosixSystemCalls calls_;
};

// A chain's sum is its smallest debt: \x80 to K to D to F gives the least of 300, 400 and 50. E
// and F end chains because they owe nothing. D's debt back to \x80 gives no line, and the second
// debt to B adds none. The 11 of the count is the names over the three lines, 4 + 3 + 4.
TEST_F(BatchListingTest, ListsInTheDialoguesNumberingAndCounts) {
  const std::string ledger =
      "db_dan(\"\x80\",500,\"B\")\r\ndb_dan(\"\x80\",300,\"K\")\r\ndb_dan(\"B\",200,\"D\")\r\n"
      "db_dan(\"B\",100,\"E\")\r\ndb_dan(\"K\",400,\"D\")\r\ndb_dan(\"D\",50,\"F\x1B[2J\")\r\n"
      "db_dan(\"D\",70,\"\x80\")\r\ndb_dan(\"\x80\",90,\"B\")\r\n";
  testing::ScratchDir::write_file("db.txt", ledger);
  const BatchResult list = batch(BatchOutput::list, "\x80", 1000, calls_);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "1\t50\tF\u2190[2J\tD\tK\tА\n"
            "2\t100\tE\tB\tА\n"
            "3\t50\tF\u2190[2J\tD\tB\tА\n");
  const BatchResult count = batch(BatchOutput::count, "\x80", 1000, calls_);
  EXPECT_EQ(count.out, "3 11\n");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), ledger);  // never written

  EXPECT_EQ(batch(BatchOutput::count, "nobody", 5, calls_).out, "0 0\n");
}

TEST_F(BatchListingTest, ErrorsAreOneLineWithTheDialoguesStatus) {
  // Without the message file, the built-in text: never the file's own state.
  BatchResult missing = batch(BatchOutput::list, "A", 5, calls_);
  // The status is the error number modulo 256: 1027 leaves 3, as 1107 leaves 83 further down.
  EXPECT_EQ(missing.status, 3);
  // With the system's reason, and the way to another ledger: no -f was given.
  EXPECT_EQ(missing.err,
            "zachet: db.txt: error 1027: File cannot be opened or created: No such file or "
            "directory (use -f FILE for another ledger)\n");
  EXPECT_EQ(missing.out, "");

  // With this file present the text of error 1107 comes from it, and its escape byte is shown as
  // an arrow instead of reaching the terminal.
  testing::ScratchDir::write_file("TALVEN.ERR", "1107Not a fact\x1B[31m\r\n");
  testing::ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\ncep()\r\n");
  const BatchResult bad = batch(BatchOutput::count, "A", 5, calls_);
  EXPECT_EQ(bad.status, 1107 % 256);
  EXPECT_EQ(bad.err, "zachet: db.txt:2: error 1107: Not a fact\u2190[31m\n");  // shown as glyphs

  testing::ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  testing::FaultSystemCalls faulty;
  faulty.add_fault({"read", 1, EIO});
  EXPECT_EQ(batch(BatchOutput::count, "A", 5, faulty).status, 3);
}

// The listing and the count as they were made from the whole chain table,
// before chains were written as they were found.
std::string listing_from_the_chain_table(BatchOutput output, std::string_view debtor,
                                         std::int16_t limit) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  EXPECT_TRUE(
      ledger::load_fact_bytes(testing::ScratchDir::read_file("db.txt"), names, ledger).ok());
  offset::ChainTable chains;
  offset::SearchTotals totals;
  // For a debtor without an id the search is skipped: the table stays empty and the totals keep
  // their defaults, which gives no lines, or the count 0 0.
  if (const std::optional<ledger::FirmId> start = names.find(debtor))
    totals = offset::find_chains(ledger, names.size(), *start, limit, chains, {});
  if (output == BatchOutput::count) {
    std::string count = std::to_string(totals.chains);
    count += ' ';
    count += std::to_string(totals.names);
    count += '\n';
    return count;
  }
  std::string text;
  std::size_t number = 0;
  chains.list_chains([&](offset::ChainId c, ledger::amount sum) {
    text += console::integer_text(static_cast<long>(++number));
    text += '\t';
    text += console::integer_text(sum);
    chains.for_each_name(c, [&](ledger::FirmId n) {
      text += '\t';
      text += text::utf8_from_cp866(names.text(n));
    });
    text += '\n';
    return true;
  });
  return text;
}

TEST_F(BatchListingTest, ADebtorTheLedgerDoesNotNameIsStatus4WithNearNames) {
  // The two long names differ only in the case of the first letter and form one chain, Альфа to B
  // to альфа. The last firm owes nothing, so asking for it finds no chain but still ends with 0,
  // unlike a name the ledger lacks.
  testing::ScratchDir::write_file("other.txt",
                                  testing::fact_text("\x80\xAB\xEC\xE4\xA0", 5, "B") +
                                      testing::fact_text("B", 5, "\xA0\xAB\xEC\xE4\xA0"));
  const struct {
    const char* what;
    BatchOutput output;
    std::string debtor;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"a blank at the end", BatchOutput::list, "\x80\xAB\xEC\xE4\xA0 ", 4, "",
       "zachet: no firm named \"Альфа \" in other.txt; near names: \"Альфа\", \"альфа\"\n"},
      {"the count still prints its zeros", BatchOutput::count, "X", 4, "0 0\n",
       "zachet: no firm named \"X\" in other.txt; near names: \"B\"\n"},
      {"nothing near", BatchOutput::list, "Nobody", 4, "",
       "zachet: no firm named \"Nobody\" in other.txt\n"},
      {"a known firm without chains", BatchOutput::count, "\xA0\xAB\xEC\xE4\xA0", 0, "0 0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files::FileLayer files(calls_, nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The ledger's name is passed here, which batch() does not do, and the messages must repeat
    // it.
    const int status =
        run_batch_listing(c.output, c.debtor, 5, files, ::dup(fileno(out)), err, "other.txt");
    EXPECT_EQ(status, c.status);
    const auto text = [](std::FILE* f) {
      std::rewind(f);
      std::string s;
      for (int ch; (ch = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(ch));
      std::fclose(f);
      return s;
    };
    EXPECT_EQ(text(out), c.out);
    EXPECT_EQ(text(err), c.err);
  }
}

// The search's random ledgers, then denser ones with a firm that owes nothing.
TEST_F(BatchListingTest, WritesByteForByteWhatTheChainTableGaveOnRandomLedgers) {
  // The fixed seed repeats the same draws on each run, so the round number in a failure message
  // leads back to its ledger.
  std::mt19937 random(20261222);
  int with_chains = 0;
  for (int round = 0; round < 2000; ++round) {
    const bool dense = round >= 1000;
    // Four mixes get 500 rounds each: 1 with 15, 4 with 15, 1 with 30 and 4 with 30.
    testing::RandomLedger made =
        testing::random_ledger(random, round % 1000 < 500 ? 1 : 4, dense ? 30 : 15);
    if (dense) std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    // Names in CP866 with a control byte, so each is converted as the listing does.
    const auto name = [](int f) {
      std::string text = "\x80\x1B";
      text += std::to_string(f);
      return text;
    };
    std::string file;
    for (const auto& d : made.debts) file += testing::fact_text(name(d[0]), d[1], name(d[2]));
    testing::ScratchDir::write_file("db.txt", file);
    const auto limit = static_cast<std::int16_t>(made.limit);
    // A start the ledger does not name has no chains, and says so.
    const bool named = std::any_of(made.debts.begin(), made.debts.end(), [&](const auto& d) {
      return d[0] == made.start || d[2] == made.start;
    });
    for (const BatchOutput output : {BatchOutput::list, BatchOutput::count}) {
      const BatchResult got = batch(output, name(made.start), limit, calls_);
      ASSERT_EQ(got.status, named ? 0 : 4) << "round " << round << got.err;
      ASSERT_EQ(got.out, listing_from_the_chain_table(output, name(made.start), limit))
          << "round " << round;
      if (output == BatchOutput::count) with_chains += got.out != "0 0\n";
    }
  }
  // Keeps the test from passing on empty answers: a round adds at most 1, for a count other than 0
  // 0, so more than 300 of the 2,000 ledgers must have chains.
  EXPECT_GT(with_chains, 300);
}

using testing::complete_ledger;

TEST_F(BatchListingTest, AFailedWriteIsReportedAndAGoneReaderIsNot) {
  const struct {
    const char* what;
    const char* call;
    int nth;
    int error;
    const char* debtor;  // Z owes nothing: nothing to list
    int status;
    const char* err;
  } cases[] = {
      {"full disk at the first block", "write", 1, ENOSPC, "F0", 74,
       "zachet: standard output: No space left on device\n"},
      {"device failure at a later block", "write", 3, EIO, "F0", 74,
       "zachet: standard output: Input/output error\n"},
      {"closed pipe", "write", 2, EPIPE, "F0", 0, ""},
      // 0: the last close of a run, which is the output's (the ledger's come first).
      {"output that cannot be closed", "close", 0, EIO, "Z", 74,
       "zachet: standard output: Input/output error\n"},
  };
  testing::ScratchDir::write_file("db.txt", complete_ledger(10));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int nth = c.nth;
    if (nth == 0) {
      // How many closes a run makes depends on how the ledger is read, so a run without faults
      // counts them and the fault is set on the last.
      testing::FaultSystemCalls clean;
      batch(BatchOutput::list, c.debtor, 7, clean);
      nth = static_cast<int>(std::count(clean.log().begin(), clean.log().end(), c.call));
    }
    testing::FaultSystemCalls faulty;
    faulty.add_fault({c.call, nth, c.error});
    const BatchResult result = batch(BatchOutput::list, c.debtor, 7, faulty);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // A failed write ends the walk: no write is tried after it.
    if (std::string_view(c.call) == "write") {
      // The log holds the failed call too: with the fault at write 3, exactly three writes are
      // counted.
      EXPECT_EQ(std::count(faulty.log().begin(), faulty.log().end(), "write"), c.nth);
    }
  }
}

TEST_F(BatchListingTest, AnInterruptedWriteIsRepeated) {
  testing::ScratchDir::write_file(
      "db.txt", testing::fact_text("A", 5, "B") + testing::fact_text("A", 6, "C"));
  testing::FaultSystemCalls faulty;
  faulty.add_fault({"write", 1, EINTR, 2});
  const BatchResult result = batch(BatchOutput::list, "A", 9, faulty);
  EXPECT_EQ(result.status, 0);
  // Each line appears once, so the repeated write left no gap and no double. The later debt, to C,
  // is listed before the earlier one, to B.
  EXPECT_EQ(result.out, "1\t6\tC\tA\n2\t5\tB\tA\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace zachet::cli
