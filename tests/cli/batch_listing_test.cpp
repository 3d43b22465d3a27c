/*
 * Runs run_batch_listing on ledgers in a scratch folder and compares its status and texts byte for
 * byte. batch makes a fresh FileLayer over the system calls it is given, catches the output in
 * temporary streams and returns all three results; one test passes calls that fail on purpose.
 */
#include "cli/batch_listing.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

struct BatchResult {
  int status;
  std::string out;
  std::string err;
};

BatchResult batch(BatchOutput output, std::string_view debtor, std::int16_t limit,
                  files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = run_batch_listing(output, debtor, limit, files, out, err);
  // The command leaves the stream at its end, so it is rewound first; closing it also deletes the
  // temporary file.
  auto text = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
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

TEST_F(BatchListingTest, ListsInTheDialoguesNumberingAndCounts) {
  const std::string ledger =
      "db_dan(\"\x80\",500,\"B\")\r\ndb_dan(\"\x80\",300,\"K\")\r\ndb_dan(\"B\",200,\"D\")\r\n"
      "db_dan(\"B\",100,\"E\")\r\ndb_dan(\"K\",400,\"D\")\r\ndb_dan(\"D\",50,\"F\x1B[2J\")\r\n"
      "db_dan(\"D\",70,\"\x80\")\r\ndb_dan(\"\x80\",90,\"B\")\r\n";
  testing::ScratchDir::write_file("db.txt", ledger);
  // The sum of a chain is its smallest debt: 300, 400 and 50 give 50. The cycle through D back to
  // the debtor gives no chain.
  const BatchResult list = batch(BatchOutput::list, "\x80", 1000, calls_);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "1\t50\tF\u2190[2J\tD\tK\tА\n"
            "2\t100\tE\tB\tА\n"
            "3\t50\tF\u2190[2J\tD\tB\tА\n");
  const BatchResult count = batch(BatchOutput::count, "\x80", 1000, calls_);
  // Three chains with 4 + 3 + 4 = 11 names.
  EXPECT_EQ(count.out, "3 11\n");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), ledger);  // never written

  EXPECT_EQ(batch(BatchOutput::count, "nobody", 5, calls_).out, "0 0\n");
}

TEST_F(BatchListingTest, ErrorsAreOneLineWithTheDialoguesStatus) {
  BatchResult missing = batch(BatchOutput::list, "A", 5, calls_);
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "zachet: error 1027: TALVEN.ERR missing \n");
  EXPECT_EQ(missing.out, "");

  testing::ScratchDir::write_file("TALVEN.ERR", "1107Not a fact\x1B[31m\r\n");
  testing::ScratchDir::write_file("db.txt", "cep()\r\n");
  const BatchResult bad = batch(BatchOutput::count, "A", 5, calls_);
  // An exit status has eight bits: 1107 - 4 * 256 = 83, and 1027 gives the 3 above.
  EXPECT_EQ(bad.status, 1107 % 256);
  EXPECT_EQ(bad.err, "zachet: error 1107: Not a fact\u2190[31m\n");  // shown as glyphs

  testing::ScratchDir::write_file("db.txt", "db_dan(\"A\",5,\"B\")\r\n");
  testing::FaultSystemCalls faulty;
  faulty.add_fault({"read", 1, EIO});
  EXPECT_EQ(batch(BatchOutput::count, "A", 5, faulty).status, 3);
}

}  // namespace
}  // namespace zachet::cli
