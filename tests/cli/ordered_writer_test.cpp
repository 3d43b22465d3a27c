// The listing on several threads: the bytes of one thread, a bounded lead
// of the workers over the writer, and every way out ending every thread.
#include "cli/ordered_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sysexits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/stop.h"
#include "cli/chain_listing.h"
#include "cli/checked_output.h"
#include "cli/list_command.h"
#include "ledger/fact_file.h"
#include "support/fault_system_calls.h"
#include "support/layered_ledger.h"
#include "support/random_ledger.h"
#include "support/scratch_dir.h"
#include "support/thread_count.h"

namespace zachet::cli {
namespace {

using Debts = std::vector<std::array<int, 3>>;  // {debtor, sum, creditor}

// Names in CP866 with a control byte, so each is converted as the listing does.
std::string name(int firm) {
  std::string text = "\x80\x1B";
  text += std::to_string(firm);
  return text;
}

std::string ledger_file(const Debts& debts) {
  std::string file;
  for (const auto& d : debts) {
    file +=
        "db_dan(\"" + name(d[0]) + "\"," + std::to_string(d[1]) + ",\"" + name(d[2]) + "\")\r\n";
  }
  return file;
}

std::string read_all(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (long n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

struct Listed {
  std::string out;
  std::size_t most_waiting = 0;
  int error = 0;
};

// The listing of `file` from firm `start` into a file, through `calls`.
Listed list(const std::string& file, int start, int limit, std::size_t threads,
            OrderedWriter::Sizes sizes, files::SystemCalls& calls,
            const offset::SearchCheck& progress = {}) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  EXPECT_TRUE(ledger::load_fact_bytes(file, names, ledger).ok());
  const std::optional<ledger::FirmId> found = names.find(name(start));
  if (!found) return {};
  const ledger::FirmId first = *found;
  std::FILE* out = std::tmpfile();
  Listed listed;
  {
    CheckedOutput checked(calls, ::dup(fileno(out)));
    listed.most_waiting = write_chain_listing(
        names, ledger, first, static_cast<std::int16_t>(limit), threads, checked, progress, sizes);
    listed.error = checked.finish();
  }
  listed.out = read_all(fileno(out));
  std::fclose(out);
  return listed;
}

bool more_chains_than(const std::string& file, std::size_t most) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  (void)ledger::load_fact_bytes(file, names, ledger);
  std::size_t met = 0;
  offset::for_each_chain_in_listing_order(
      ledger, names.size(), ledger::FirmId{0}, 1000,
      [&](std::span<const ledger::FirmId>, ledger::amount) { return ++met <= most; });
  return met > most;
}

// Blocks of a few lines, and a split into parts however small the tree, so
// that small ledgers take the threads' path too.
constexpr OrderedWriter::Sizes kSmall{64, 256, 2};

TEST(ParallelListing, OneTwoAndSevenThreadsWriteTheSameBytes) {
  files::PosixSystemCalls calls;
  std::mt19937 random(20261224);
  int in_parallel = 0;
  // The search's random ledgers, denser ones too, then layered ones.
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE("random round " + std::to_string(round));
    const bool dense = round >= 200;
    testing::RandomLedger made =
        testing::random_ledger(random, round % 2 == 0 ? 1 : 4, dense ? 30 : 15);
    // A firm that owes nothing ends many chains.
    if (dense) std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    const std::string file = ledger_file(made.debts);
    const Listed one = list(file, made.start, made.limit, 1, kSmall, calls);
    ASSERT_EQ(one.most_waiting, 0u);
    for (const std::size_t threads : {2U, 7U}) {
      const Listed many = list(file, made.start, made.limit, threads, kSmall, calls);
      ASSERT_EQ(many.out, one.out) << threads << " threads";
      in_parallel += many.most_waiting > 0;
    }
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("layered round " + std::to_string(round));
    // Noise that closes cycles near the start can make millions of chains:
    // such ledgers are drawn again, to keep the test quick.
    std::string file;
    do {
      file = ledger_file(testing::layered_debts(random, 4 + round % 2, 4 + round % 3, round));
    } while (more_chains_than(file, 10'000));
    const int limit = static_cast<int>(random() % 1200) - 100;
    const Listed one = list(file, 0, limit, 1, {}, calls);
    ASSERT_GT(one.out.size(), 1000u);
    for (const OrderedWriter::Sizes sizes : {kSmall, OrderedWriter::Sizes{1024, 4096, 64}}) {
      for (const std::size_t threads : {2U, 7U}) {
        const Listed many = list(file, 0, limit, threads, sizes, calls);
        ASSERT_EQ(many.out, one.out) << threads << " threads, blocks of " << sizes.block;
        in_parallel += many.most_waiting > 0;
      }
    }
  }
  EXPECT_GT(in_parallel, 100);
}

// The program's own sizes, on a tree large enough for their split.
TEST(ParallelListing, TheCommandWritesTheSameBytesOnEveryThread) {
  const testing::ScratchDir dir;
  std::mt19937 random(7);
  testing::ScratchDir::write_file("db.txt", ledger_file(testing::layered_debts(random, 6, 6, 0)));
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  std::string outputs[2];
  for (const std::size_t threads : {1U, 7U}) {
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(run_batch_listing(BatchOutput::list, name(0), 1000, files, ::dup(fileno(out)), stderr,
                                "db.txt", threads),
              0);
    outputs[threads == 1 ? 0 : 1] = read_all(fileno(out));
    std::fclose(out);
  }
  EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'), 6 * 6 * 6 * 6 * 6 * 6);
  EXPECT_EQ(outputs[1], outputs[0]);
}

// Each write takes a while, as to a slow reader.
class SlowWrites : public testing::FaultSystemCalls {
 public:
  long write(int fd, const void* buffer, std::size_t size) override {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return FaultSystemCalls::write(fd, buffer, size);
  }
};

TEST(ParallelListing, WorkersWaitForASlowWriterRatherThanHoldTheListing) {
  std::mt19937 random(11);
  const std::string file = ledger_file(testing::layered_debts(random, 6, 5, 0));
  files::PosixSystemCalls calls;
  const Listed one = list(file, 0, 1000, 1, {}, calls);
  ASSERT_GT(one.out.size(), 400'000u);
  SlowWrites slow;
  constexpr OrderedWriter::Sizes sizes{1024, 1024, 256};
  const Listed many = list(file, 0, 1000, 7, sizes, slow);
  EXPECT_EQ(many.out, one.out);
  EXPECT_GT(many.most_waiting, 0u);
  // A worker stops once it holds more than the bound: past it by one block
  // at most (a block's buffer has room for the line that fills it).
  EXPECT_LE(many.most_waiting, 7 * (sizes.most_waiting + sizes.block + 8192));
}

// Every firm owes every other and the last, who owes nothing: far more
// chains than could ever be listed, so only a failed write or a stop ends
// the listing. (Firms named as ledger_file names them.)
std::string owing_each_other(int firms) {
  Debts debts;
  for (int i = 0; i < firms; ++i) {
    for (int j = 0; j < firms; ++j)
      if (i != j) debts.push_back({i, 100, j});
    debts.push_back({i, 100, firms});
  }
  return ledger_file(debts);
}

TEST(ParallelListing, AFailedWriteOrAGoneReaderEndsEveryThreadAsOnOne) {
  const testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", owing_each_other(10));
  const struct {
    const char* what;
    int nth;
    int error;
    int status;
    const char* err;
  } cases[] = {
      {"closed pipe", 2, EPIPE, 0, ""},
      {"full disk", 3, ENOSPC, EX_IOERR, "zachet: standard output: No space left on device\n"},
      {"device failure", 1, EIO, EX_IOERR, "zachet: standard output: Input/output error\n"},
  };
  const std::size_t before = testing::thread_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FaultSystemCalls faulty;
    faulty.add_fault({"write", c.nth, c.error});
    files::FileLayer files(faulty, nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = run_batch_listing(BatchOutput::list, name(0), 7, files, ::dup(fileno(out)),
                                         err, "db.txt", 7);
    EXPECT_EQ(status, c.status);
    std::fflush(err);
    EXPECT_EQ(read_all(fileno(err)), c.err);
    EXPECT_EQ(std::count(faulty.log().begin(), faulty.log().end(), "write"), c.nth);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(testing::thread_count(), before);
  }
}

TEST(ParallelListing, AStopFromTheProgressCheckEndsEveryThread) {
  const std::string file = owing_each_other(9);
  files::PosixSystemCalls calls;
  const std::size_t before = testing::thread_count();
  const auto caller = std::this_thread::get_id();
  bool on_caller = true;
  int calls_seen = 0;
  const offset::SearchCheck progress = [&](std::size_t) {
    on_caller = on_caller && std::this_thread::get_id() == caller;
    if (++calls_seen == 5) throw zachet::SignalStop{SIGTERM};
  };
  try {
    list(file, 0, 7, 7, kSmall, calls, progress);
    ADD_FAILURE() << "no stop";
  } catch (const zachet::SignalStop& stop) {
    EXPECT_EQ(stop.signal_number, SIGTERM);
  }
  EXPECT_TRUE(on_caller);
  EXPECT_EQ(testing::thread_count(), before);
}

}  // namespace
}  // namespace zachet::cli
