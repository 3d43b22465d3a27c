#include "files/file_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "base/stop.h"
#include "base/stop_flags.h"
#include "files/atomic_file.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

// How a run goes on after an interrupted call.
enum class Then { goes_on, breaks, terminates };

class FileLayerStops : public ::testing::Test {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("db.txt", "old ledger"); }
  void TearDown() override { clear_stop_requests(); }

  testing::ScratchDir dir_;
};

// What a signal handler does while a call waits, and then the call fails
// with EINTR: outside a save the run stops, in a save the call is retried.
struct Interruption {
  const char* what;
  const char* call;
  void (*request)();
  Then then;
  long calls;  // of that kind in all, when the run goes on
};

void nothing() {}
void break_key() {
  request_break();
}
void terminate() {
  request_termination(SIGHUP);
}

// Loads the file, or saves over it, through the layer; the outcome as text.
std::string load(FileLayer& files) {
  const IoResult<OpenFile> file = files.open_read("db.txt");
  if (!file) return "open failed";
  char buffer[64];
  const IoResult<std::size_t> got = files.read(*file, buffer, sizeof buffer);
  if (!got) return "read failed";
  return std::string(buffer, *got);
}

std::string save(FileLayer& files) {
  AtomicFile file(files, "db.txt", 1);
  file.write("new ledger");
  file.commit();
  return testing::ScratchDir::read_file("db.txt");
}

TEST_F(FileLayerStops, AnInterruptedCallStopsTheRunOutsideASaveOnly) {
  const Interruption cases[] = {
      {"a read, no stop asked", "read", nothing, Then::goes_on, 3},
      {"a read, the break key", "read", break_key, Then::breaks, 1},
      {"a read, a termination signal", "read", terminate, Then::terminates, 1},
      {"an open, the break key", "open", break_key, Then::breaks, 1},
      {"a save's write, the break key", "write", break_key, Then::goes_on, 3},
      // The folder is synced after the rename.
      {"a save's sync, a termination signal", "fsync", terminate, Then::goes_on, 4},
      {"a save's rename, the break key", "renameat", break_key, Then::goes_on, 3},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("db.txt", "old ledger");
    testing::FaultSystemCalls calls;
    calls.add_fault({c.call, 1, EINTR, 2, c.request});
    FileLayer files(calls, nullptr);
    const bool saving = std::string(c.call) != "read" && std::string(c.call) != "open";
    auto run = [&] { return saving ? save(files) : load(files); };
    switch (c.then) {
      case Then::goes_on:
        EXPECT_EQ(run(), saving ? "new ledger" : "old ledger");
        break;
      case Then::breaks:
        EXPECT_THROW(run(), BreakStop);
        break;
      case Then::terminates:
        try {
          run();
          ADD_FAILURE() << "no stop";
        } catch (const SignalStop& stop) {
          EXPECT_EQ(stop.signal_number, SIGHUP);
        }
        break;
    }
    // Twice interrupted and started again, or interrupted once and left.
    EXPECT_EQ(std::count(calls.log().begin(), calls.log().end(), c.call), c.calls);
    clear_stop_requests();
  }
}

// A stop already asked for ends the run before a read begins, so reading a
// huge file ends on it too.
TEST_F(FileLayerStops, AStopAskedForEndsTheRunBeforeARead) {
  testing::FaultSystemCalls calls;
  FileLayer files(calls, nullptr);
  const IoResult<OpenFile> file = files.open_read("db.txt");
  ASSERT_TRUE(file.ok());
  request_break();
  char buffer[16];
  EXPECT_THROW((void)files.read(*file, buffer, sizeof buffer), BreakStop);
  EXPECT_EQ(std::count(calls.log().begin(), calls.log().end(), "read"), 0);
}

// A terminal as a file would take the user's keys, or wait for ever; other
// character devices are read.
TEST_F(FileLayerStops, ATerminalIsRefusedBeforeAnyRead) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string pty = ::ptsname(master);
  std::filesystem::create_symlink("/dev/ptmx", "ptmx-link");
  for (const std::string& path : {pty, std::string("/dev/ptmx"), std::string("ptmx-link")}) {
    SCOPED_TRACE(path);
    testing::FaultSystemCalls calls;
    FileLayer files(calls, nullptr);
    EXPECT_TRUE(failed(files.open_read(path.c_str())));
    // Opened, seen to be a terminal, closed; never read.
    const auto& log = calls.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "is_terminal"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "read"), 0);
  }
  ::close(master);

  PosixSystemCalls calls;
  FileLayer files(calls, nullptr);
  const IoResult<OpenFile> file = files.open_read("/dev/null");
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->character_device);
  char buffer[4];
  const IoResult<std::size_t> got = files.read(*file, buffer, sizeof buffer);
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(*got, 0u);
}

}  // namespace
}  // namespace zachet::files
