/*
 * Checks the lookup of a message by its number, first on text in memory and then through a file
 * layer on TALVEN.ERR in the scratch directory. The lookup answers with text even when it fails:
 * one text for a file that cannot be used, another for a number that is not found. A stop request
 * is the exception and leaves it by a throw. The file layers here have no prompt, so a read error
 * comes straight back.
 */
#include "program/message_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/stop.h"
#include "base/stop_flags.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::program {
namespace {

TEST(MessageFile, LookupRules) {
  const std::string long_line = "1003" + std::string(300, 'x');
  const struct {
    const char* what;
    std::string contents;
    std::uint16_t number;
    // The number is parsed from the start of the line, yet the first four bytes are dropped
    // whatever they are. "  01027x" therefore matches 1027 but loses two blanks and "01", leaving
    // "027x". The cut to 200 bytes comes before the drop, so the long line keeps 196.
    std::string message;
  } cases[] = {
      {"first four characters dropped", "1027Cannot open\n", 1027, "Cannot open"},
      {"the blank after the number is kept", "1027 Cannot open\n", 1027, " Cannot open"},
      {"CR before LF dropped", "1000a\r\n1027b\r\n", 1027, "b"},
      {"first matching line wins", "1027one\n1027two\n", 1027, "one"},
      {"lines that begin otherwise are passed over", "x1027no\n#\n1027yes\n", 1027, "yes"},
      {"leading blanks and zeros count", "  01027x\n", 1027, "027x"},
      {"a negative number is another number", "-1027no\n", 1027, "No error messages"},
      {"other numbers only", "1000a\n2001b\n", 1027, "No error messages"},
      {"last line without line end", "1000a\n1027end", 1027, "end"},
      {"empty file", "", 1027, "No error messages"},
      {"short line", "1027\n", 1027, ""},
      {"escape byte kept as a byte", "1027\x1B[2J\n", 1027, "\x1B[2J"},
      {"a long line keeps its first 200 bytes", long_line + "\n", 1003, std::string(196, 'x')},
      {"a huge number does not wrap", "99999999991027x\n", 1027, "No error messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find_message(c.contents, c.number), c.message);
  }
}

class MessageFileOnDisk : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
  files::PosixSystemCalls calls_;
  files::FileLayer files_{calls_, nullptr};
};

TEST_F(MessageFileOnDisk, ReadsTheFileInTheCurrentDirectory) {
  testing::ScratchDir::write_file("TALVEN.ERR", "1000Window\r\n1027File cannot be opened\r\n");
  EXPECT_EQ(message_text(files_, 1027), "File cannot be opened");
  EXPECT_EQ(message_text(files_, 2001), "No error messages");
}

TEST_F(MessageFileOnDisk, MissingUnreadableOrSpecialFilesAreMissing) {
  EXPECT_EQ(message_text(files_, 1027), "TALVEN.ERR missing ");
  std::filesystem::create_directory("TALVEN.ERR");
  EXPECT_EQ(message_text(files_, 1027), "TALVEN.ERR missing ");
  std::filesystem::remove("TALVEN.ERR");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo("TALVEN.ERR", 0600), 0);  // must not wait for a writer
  EXPECT_EQ(message_text(files_, 1027), "TALVEN.ERR missing ");
}

TEST_F(MessageFileOnDisk, AReadErrorEndsTheLookupWithoutAPrompt) {
  testing::ScratchDir::write_file("TALVEN.ERR", "1027found\n");
  testing::FaultSystemCalls faulty;
  // Enough failures that repeating the read would not help. The file does open, so the answer is
  // the text for a number not found, not the one for a missing file.
  faulty.add_fault({"read", 1, EIO, 100});
  files::FileLayer files(faulty, nullptr);
  EXPECT_EQ(message_text(files, 1027), "No error messages");
}

// The lookup reads the first MiB and no more, however large the file.
TEST_F(MessageFileOnDisk, OnlyTheFirstMebibyteIsRead) {
  const std::string line = "1027found\n";
  const struct {
    const char* what;
    // The found line has 10 bytes with its line end. In the first case the filler, its newline and
    // the line add up to exactly the limit; in the second the filler and newline use it up, and
    // the line starts one byte too late.
    std::string contents;
    const char* message;
  } cases[] = {
      {"a line ending at the limit",
       std::string(kMessageFileLimit - line.size() - 1, 'x') + "\n" + line, "found"},
      {"a line beginning at the limit", std::string(kMessageFileLimit - 1, 'x') + "\n" + line,
       "No error messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("TALVEN.ERR", c.contents);
    EXPECT_EQ(message_text(files_, 1027), c.message);
  }

  // 64 GiB of holes, no line end anywhere.
  const int fd = ::open("TALVEN.ERR", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  // Extending the emptied file leaves a hole that reads as zero bytes and takes up almost no disk
  // space. The shift is done in off_t because 64 << 30 does not fit an int.
  ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
  ::close(fd);
  testing::FaultSystemCalls counted;
  files::FileLayer files(counted, nullptr);
  EXPECT_EQ(message_text(files, 1027), "No error messages");
  const auto reads = std::count(counted.log().begin(), counted.log().end(), "read");
  // Allows one read for every 4096 bytes of the limit, 256 for 1 MiB; reading on through the hole
  // would take far more.
  EXPECT_LE(reads, static_cast<long>(kMessageFileLimit / 4096));
}

// The break key or a signal during the lookup ends it, and the run.
TEST_F(MessageFileOnDisk, AStopEndsTheLookup) {
  // The filler pushes the matching line past the first block, so the lookup still has to read when
  // the request arrives.
  testing::ScratchDir::write_file("TALVEN.ERR", std::string(100000, 'x') + "\n1027found\n");
  struct Stop {
    const char* what;
    void (*request)();
    bool termination;
  };
  const Stop stops[] = {
      {"break key", [] { request_break(); }, false},
      {"termination", [] { request_termination(SIGTERM); }, true},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    testing::FaultSystemCalls faulty;
    // The request comes while the second block is read.
    faulty.add_fault({"read", 2, EINTR, 1, stop.request});
    files::FileLayer files(faulty, nullptr);
    // EXPECT_THROW needs its exception type at compile time, so the two kinds of stop cannot share
    // one call.
    if (stop.termination)
      EXPECT_THROW(message_text(files, 1027), SignalStop);
    else
      EXPECT_THROW(message_text(files, 1027), BreakStop);
    // The request outlives the exception. Left set, it would stop the next lookup too, which has
    // to succeed: the fault was for one read and is used up.
    clear_stop_requests();
    EXPECT_EQ(message_text(files, 1027), "found");
  }
}

}  // namespace
}  // namespace zachet::program
