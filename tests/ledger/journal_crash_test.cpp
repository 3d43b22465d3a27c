// A save killed (SIGKILL) just before each of its system calls in turn:
// the ledger is the whole old one with its record, if any, shown as not
// carried out, or the whole new one with its record carried out; and the
// next save goes through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files/journal_file.h"
#include "files/sha256.h"
#include "ledger/fact_file.h"
#include "ledger/ledger_journal.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::ledger {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// LF line ends, a leading zero and text behind ")": a save rewrites them all.
constexpr const char kBeforeCrash[] = "db_dan(\"A\",007,\"B\") note\ndb_dan(\"B\",5,\"C\")\n";

files::FileDigest digest_of(const std::string& bytes) {
  files::Sha256 digest;
  digest.add(bytes);
  return {digest.size(), digest.hex()};
}

std::string journal() {
  return fs::exists("db.txt.journal") ? ScratchDir::read_file("db.txt.journal") : "";
}

// Loads db.txt, lowers its first debt and saves it through `calls`.
void post_once(files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  FirmNames names;
  DebtLedger ledger;
  const files::LoadedFile loaded = load_fact_file(files, names, ledger);
  ledger.repost_debt(0, 1);
  save_fact_file(files, names, ledger, loaded, {"test", {}, {}}, {});
}

TEST(JournalCrash, AKillAtEveryStepLeavesTheOldLedgerOrTheNewWithItsRecord) {
  ScratchDir dir;
  // Each run makes the lock file anew, so every run makes the same calls.
  auto reset = [] {
    fs::remove(".db.txt.lock");
    fs::remove("db.txt.journal");
    fs::remove_all("db.txt.journal.d");
    ScratchDir::write_file("db.txt", kBeforeCrash);
  };
  reset();
  testing::FaultSystemCalls counter;
  post_once(counter);
  const std::string fresh = ScratchDir::read_file("db.txt");
  ASSERT_NE(fresh, kBeforeCrash);
  const std::size_t calls = counter.log().size();
  std::size_t killed_old = 0;
  std::size_t killed_new = 0;
  for (std::size_t n = 1; n <= calls; ++n) {
    const std::string call = counter.log()[n - 1];
    SCOPED_TRACE("killed before " + call + " #" + std::to_string(n));
    reset();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::FaultSystemCalls dying;
      dying.add_fault({"", static_cast<int>(n), EIO, 1, [] { ::raise(SIGKILL); }});
      post_once(dying);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::string now = ScratchDir::read_file("db.txt");
    const JournalReading reading = read_journal(journal(), digest_of(now));
    ASSERT_TRUE(now == kBeforeCrash || now == fresh) << now;
    if (now == fresh) {
      ++killed_new;
      ASSERT_EQ(reading.entries.size(), 1u);
      EXPECT_TRUE(reading.entries[0].carried_out);
      EXPECT_EQ(reading.entries[0].before, digest_of(kBeforeCrash));
    } else {
      ++killed_old;
      ASSERT_LE(reading.entries.size(), 1u);
      for (const JournalEntry& entry : reading.entries) EXPECT_FALSE(entry.carried_out);
    }
    // The next save goes through, whatever the killed one left (an old
    // ledger already linked into the kept folder among it).
    files::PosixSystemCalls real;
    ASSERT_NO_THROW(post_once(real));
    const std::string after = ScratchDir::read_file("db.txt");
    const JournalReading next = read_journal(journal(), digest_of(after));
    ASSERT_FALSE(next.entries.empty());
    EXPECT_TRUE(next.entries.back().carried_out);
    EXPECT_EQ(next.unreadable, 0u);
    EXPECT_EQ(next.entries.back().number, reading.entries.size() + 1);
    // Its kept old version is the ledger the killed save left.
    const std::string kept =
        "db.txt.journal.d/" + std::to_string(next.entries.back().number) + ".before";
    EXPECT_EQ(ScratchDir::read_file(kept), now);
  }
  // Kills fell on both sides of the rename.
  EXPECT_GT(killed_old, 0u);
  EXPECT_GT(killed_new, 0u);
}

}  // namespace
}  // namespace zachet::ledger
