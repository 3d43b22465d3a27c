// A save replaces only the ledger it loaded: not what another program put
// there since, not a file a swapped link or folder leads to; two saves into
// one folder run one after the other; leftovers of killed saves are cleared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/stop.h"
#include "ledger/fact_file.h"
#include "support/change_during_save.h"
#include "support/fault_system_calls.h"
#include "support/held_lock.h"
#include "support/scratch_dir.h"

namespace zachet::ledger {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using Fault = testing::FaultSystemCalls::Fault;

const std::string kGuardedLedger = "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"B\",7,\"C\")\r\n";
using testing::kNoUnnamedFiles;

using ChangeWhileSaving = testing::ChangeDuringSave;

// Another save of db.txt, holding its lock.
class OtherSave : public testing::HeldLock {
 public:
  OtherSave() : HeldLock(".db.txt.lock") {}
};

class FactFileGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScratchDir::write_file("db.txt", kGuardedLedger);
    files::FileLayer files(real_, nullptr);
    load_fact_file(files, names_, ledger_);
    ledger_.append_debt({names_.intern("N"), 1, names_.intern("M")});
    ledger_.repost_debt(ledger_.size() - 1, 1);  // at the front, as a posting puts it
  }

  // Empties the scratch folder and puts the old ledger in it, as db.txt or
  // as real/ledger.txt behind the link db.txt.
  static void lay_out(bool through_link) {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    if (!through_link) {
      ScratchDir::write_file("db.txt", kGuardedLedger);
      return;
    }
    fs::create_directory("real");
    ScratchDir::write_file("real/ledger.txt", kGuardedLedger);
    fs::create_symlink("real/ledger.txt", "db.txt");
  }

  // What a load of db.txt as it is now gives the save.
  files::LoadedFile loaded_now() {
    files::FileLayer files(real_, nullptr);
    FirmNames names;
    DebtLedger ledger;
    return load_fact_file(files, names, ledger);
  }

  std::uint16_t save_loaded(files::SystemCalls& calls, const files::LoadedFile& loaded,
                            const files::StopCheck& check_stop = {}) {
    files::FileLayer files(calls, nullptr);
    try {
      save_fact_file(files, names_, ledger_, loaded, {"test", {}, {}}, check_stop);
      return 0;
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(2536));
      return error.number;
    }
  }
  std::uint16_t save_loaded(const files::LoadedFile& loaded) { return save_loaded(real_, loaded); }

  // Everything in the scratch folder but the lock files, which stay: each
  // path with its kind and bytes.
  static std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      const fs::path& p = entry.path();
      if (p.filename().string().ends_with(".lock")) continue;
      if (fs::is_symlink(fs::symlink_status(p)))
        out[p.string()] = "link to " + fs::read_symlink(p).string();
      else if (fs::is_directory(fs::symlink_status(p)))
        out[p.string()] = "folder";
      else
        out[p.string()] = "file " + ScratchDir::read_file(p);
    }
    return out;
  }

  std::string saved() const { return fact_file_bytes(names_, ledger_); }

  ScratchDir dir_;
  files::PosixSystemCalls real_;
  FirmNames names_;
  DebtLedger ledger_;
};

// What another program may do to the ledger between the load and the save,
// or while the save writes: each stops the save with 2003 and nothing in
// the folder is written, made or removed.
TEST_F(FactFileGuardTest, ASaveReplacesOnlyTheFileThatWasLoaded) {
  const std::string other_debt = "db_dan(\"Other\",777,\"Process\")\r\n";
  auto append = [&](const char* file) { std::ofstream(file, std::ios::app) << other_debt; };
  auto link_elsewhere = [] {
    fs::remove("db.txt");
    ScratchDir::write_file("other.txt", "someone else's file");
    fs::create_symlink("other.txt", "db.txt");
  };
  const struct {
    const char* what;
    bool through_link;
    std::function<void()> change;
  } cases[] = {
      {"a debt appended", false, [&] { append("db.txt"); }},
      {"rewritten in place, the same size, its time set back", false,
       [] {
         struct stat before {};
         ::stat("db.txt", &before);
         // A later clock tick, as a writer a moment later would see.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::fstream("db.txt", std::ios::in | std::ios::out | std::ios::binary) << "db_dan(\"Q\"";
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, "db.txt", times, 0);
       }},
      {"replaced by a rename", false,
       [] {
         ScratchDir::write_file("new.txt", kGuardedLedger);
         fs::rename("new.txt", "db.txt");
       }},
      {"a link to another file in its place", false, link_elsewhere},
      {"a folder in its place", false,
       [] {
         fs::remove("db.txt");
         fs::create_directory("db.txt");
       }},
      {"the link's target appended to", true, [&] { append("real/ledger.txt"); }},
      {"the link leads to another file", true, link_elsewhere},
      {"the link removed", true, [] { fs::remove("db.txt"); }},
      {"the folder the link leads through swapped", true,
       [] {
         fs::rename("real", "real.old");
         fs::create_directory("real");
         ScratchDir::write_file("real/ledger.txt", kGuardedLedger);
       }},
  };
  for (const bool while_saving : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (while_saving ? ", while the save writes" : ""));
      lay_out(c.through_link);
      const files::LoadedFile loaded = loaded_now();
      std::map<std::string, std::string> before;
      std::uint16_t error = 0;
      if (while_saving) {
        ChangeWhileSaving calls([&] {
          c.change();
          before = snapshot();
        });
        error = save_loaded(calls, loaded);
      } else {
        c.change();
        before = snapshot();
        error = save_loaded(loaded);
      }
      EXPECT_EQ(error, 2003);
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// Two copies loaded the same ledger: the first save wins, the second finds
// the ledger changed and leaves it.
TEST_F(FactFileGuardTest, TheSecondOfTwoCopiesFindsTheLedgerChanged) {
  const files::LoadedFile first = loaded_now();
  const files::LoadedFile second = loaded_now();
  ASSERT_EQ(save_loaded(first), 0);
  const std::string first_saved = saved();
  ledger_.append_debt({names_.intern("Second"), 2, names_.intern("Copy")});
  ledger_.repost_debt(ledger_.size() - 1, 2);  // at the front, as a posting puts it
  EXPECT_EQ(save_loaded(second), 2003);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), first_saved);
  // A fresh load sees the first copy's ledger and may replace it.
  EXPECT_EQ(save_loaded(loaded_now()), 0);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), saved());
}

// Nothing of another program is overwritten when the ledger is gone, so it
// is made anew, as a new file is: 0666 less the umask, whatever the old
// file's mode was; through a link, at the link's target.
TEST_F(FactFileGuardTest, ADeletedLedgerIsMadeAnewWithTheModeOfANewFile) {
  for (const bool while_saving : {false, true}) {
    for (const bool through_link : {false, true}) {
      for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(std::string(through_link ? "through a link" : "a plain file") +
                     (while_saving ? ", deleted while the save writes" : "") + ", umask 0" +
                     std::to_string(mask >> 6) + std::to_string((mask >> 3) & 7) +
                     std::to_string(mask & 7));
        lay_out(through_link);
        const char* file = through_link ? "real/ledger.txt" : "db.txt";
        fs::permissions(file, fs::perms(0664));
        const files::LoadedFile loaded = loaded_now();
        const mode_t umask_before = ::umask(mask);
        std::uint16_t error = 0;
        if (while_saving) {
          ChangeWhileSaving calls([&] { fs::remove(file); });
          error = save_loaded(calls, loaded);
        } else {
          fs::remove(file);
          error = save_loaded(loaded);
        }
        ::umask(umask_before);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(ScratchDir::read_file(file), saved());
        EXPECT_EQ(fs::is_symlink(fs::symlink_status("db.txt")), through_link);
        struct stat info {};
        ASSERT_EQ(::stat(file, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        // No temporary file left: the ledger (through a link: the link, the
        // folder and the target) and the journal the save put its record in.
        EXPECT_EQ(snapshot().size(), through_link ? 4u : 2u);
      }
    }
  }
  // The same for a ledger that was not loaded from the file.
  lay_out(false);
  fs::remove("db.txt");
  const mode_t umask_before = ::umask(026);
  files::FileLayer files(real_, nullptr);
  save_fact_file(files, names_, ledger_);
  ::umask(umask_before);
  struct stat info {};
  ASSERT_EQ(::stat("db.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A save waits while another holds the ledger's lock, answering stops
// between its tries, and holds the lock itself from its last look at the
// ledger to the rename.
TEST_F(FactFileGuardTest, ASaveWaitsForTheLedgersLock) {
  const std::string fresh = saved();
  {
    SCOPED_TRACE("a stop while waiting");
    const files::LoadedFile loaded = loaded_now();
    const OtherSave other;
    ASSERT_TRUE(other.lock());
    int checks = 0;
    EXPECT_THROW(save_loaded(real_, loaded,
                             [&] {
                               if (++checks == 3) throw zachet::BreakStop{};
                             }),
                 zachet::BreakStop);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(ScratchDir::read_file("db.txt"), kGuardedLedger);
    EXPECT_EQ(snapshot().size(), 1u);
  }
  {
    SCOPED_TRACE("the other save done");
    const files::LoadedFile loaded = loaded_now();
    const OtherSave other;
    ASSERT_TRUE(other.lock());
    int checks = 0;
    EXPECT_EQ(save_loaded(real_, loaded,
                          [&] {
                            if (++checks == 3) other.unlock();
                          }),
              0);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(ScratchDir::read_file("db.txt"), fresh);
  }
  {
    SCOPED_TRACE("held while renaming");
    ScratchDir::write_file("db.txt", kGuardedLedger);
    const files::LoadedFile loaded = loaded_now();
    const OtherSave other;
    struct LockedAtRename : testing::FaultSystemCalls {
      explicit LockedAtRename(const OtherSave& o) : other(o) {}
      int renameat(int from_folder, const char* from, int to_folder, const char* to) override {
        locked_out = !other.lock();
        return FaultSystemCalls::renameat(from_folder, from, to_folder, to);
      }
      const OtherSave& other;
      bool locked_out = false;
    } calls(other);
    EXPECT_EQ(save_loaded(calls, loaded), 0);
    EXPECT_TRUE(calls.locked_out);
    EXPECT_TRUE(other.lock());  // and released after
  }
}

// Where no lock can be had, another save could slip in unseen between the
// last look and the rename: nothing is written (2004), for both kinds of
// temporary file.
TEST_F(FactFileGuardTest, ASaveWritesNothingWithoutTheLock) {
  // The lock file may not be opened for writing (it is another user's).
  struct LockFileRefused : testing::FaultSystemCalls {
    int openat(int folder, const char* name, int flags, mode_t mode) override {
      if (std::string_view(name).ends_with(".lock")) {
        errno = EACCES;
        return -1;
      }
      return FaultSystemCalls::openat(folder, name, flags, mode);
    }
  };
  const struct {
    const char* what;
    std::function<void()> lay_out;
    Fault fault;
    bool lock_file_refused;
  } cases[] = {
      {"the file system refuses locks", [] {}, {"lock_open_file", 1, ENOLCK, 1 << 20}, false},
      {"nor knows them", [] {}, {"lock_open_file", 1, EOPNOTSUPP, 1 << 20}, false},
      {"an old kernel", [] {}, {"lock_open_file", 1, EINVAL, 1 << 20}, false},
      {"the lock file cannot be written", [] {}, {}, true},
      {"a link in its place", [] { fs::create_symlink("db.txt", ".db.txt.lock"); }, {}, false},
      {"a folder in its place", [] { fs::create_directory(".db.txt.lock"); }, {}, false},
      {"a FIFO in its place", [] { ::mkfifo(".db.txt.lock", 0666); }, {}, false},
  };
  for (const bool unnamed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", a named temporary file"));
      lay_out(false);
      c.lay_out();
      const auto before = snapshot();
      const files::LoadedFile loaded = loaded_now();
      LockFileRefused refusing;
      testing::FaultSystemCalls plain;
      testing::FaultSystemCalls& calls = c.lock_file_refused ? refusing : plain;
      if (!unnamed) calls.add_fault(kNoUnnamedFiles);
      if (!c.fault.call.empty()) calls.add_fault(c.fault);
      EXPECT_EQ(save_loaded(calls, loaded), 2004);
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(ScratchDir::read_file("db.txt"), kGuardedLedger);
    }
  }
}

// A folder the user may write but not read is opened only to work in: the
// lock is had all the same, and the rename is made durable through the
// lock file's file system, as the folder itself cannot be synced.
TEST_F(FactFileGuardTest, AFolderTheUserMayNotReadIsLockedAndSynced) {
  testing::FaultSystemCalls unreadable;
  unreadable.add_fault({"open", 1, EACCES});  // the folder, for reading
  files::FileLayer files(unreadable, nullptr);
  FirmNames names;
  DebtLedger ledger;
  const files::LoadedFile loaded = load_fact_file(files, names, ledger);
  testing::FaultSystemCalls calls;
  EXPECT_EQ(save_loaded(calls, loaded), 0);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), saved());
  const std::vector<std::string>& log = calls.log();
  const auto renamed = std::find(log.begin(), log.end(), "renameat");
  EXPECT_NE(std::find(log.begin(), renamed, "lock_open_file"), renamed);
  EXPECT_NE(std::find(renamed, log.end(), "sync_file_system"), log.end());
}

// A save that holds the lock removes the temporary files of killed saves
// of db.txt, and nothing else: not a name without the program's marker
// (the user's own temporary files look much the same), not another
// ledger's, not a link, a folder or a FIFO of that name, not another
// user's file, not one a save still writes.
TEST_F(FactFileGuardTest, ASaveHoldingTheLockClearsOnlyItsOwnLeftovers) {
  const bool root = ::geteuid() == 0;
  auto file = [](const std::string& name) { ScratchDir::write_file(name, "left over"); };
  const struct {
    std::string name;
    std::function<void(const std::string&)> make;
    bool removed;
  } entries[] = {
      {".db.txt.zachet-Ab3dE9.tmp", file, true},
      {".db.txt.zachet-ZZZZZZ.tmp", file, true},
      {".db.txt.backup.tmp", file, false},
      {".db.txt.SAVED1.tmp", file, false},
      {".db.txt.Ab3dE9.tmp", file, false},
      {".db.txt.lock", file, false},
      {".db.txt.zachet-.tmp", file, false},
      {".db.txt.zachet-Ab3dE.tmp", file, false},
      {".db.txt.zachet-Ab3dE9x.tmp", file, false},
      {".db.txt.zachet-Ab-dE9.tmp", file, false},
      {".db.txt.zachet-Ab3dE9.tmpx", file, false},
      {".db.txt.zachetAb3dE9.tmp", file, false},
      {".db.txt.Zachet-Ab3dE9.tmp", file, false},
      {"db.txt.zachet-Ab3dE9.tmp", file, false},
      {".other.txt.zachet-Ab3dE9.tmp", file, false},
      {".db.txt.zachet-Link00.tmp", [](const std::string& n) { fs::create_symlink("keep.txt", n); },
       false},
      {".db.txt.zachet-Fold00.tmp", [](const std::string& n) { fs::create_directory(n); }, false},
      {".db.txt.zachet-Fifo00.tmp", [](const std::string& n) { ::mkfifo(n.c_str(), 0600); }, false},
      {".db.txt.zachet-Held00.tmp", file, false},  // locked, as a running save holds it
      {".db.txt.zachet-Nobody.tmp",
       [&](const std::string& n) {
         file(n);
         if (root) ::chown(n.c_str(), 65534, 65534);
       },
       !root},
  };
  const struct {
    const char* what;
    std::vector<Fault> faults;
    bool locked;
  } ways[] = {
      {"unnamed file", {}, true},
      {"named file", {kNoUnnamedFiles}, true},
      {"the lock refused", {{"lock_open_file", 1, ENOLCK, 1 << 20}}, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    lay_out(false);
    ScratchDir::write_file("keep.txt", "kept");
    for (const auto& e : entries) e.make(e.name);
    const int held = ::open(".db.txt.zachet-Held00.tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const files::LoadedFile loaded = loaded_now();
    testing::FaultSystemCalls calls;
    for (const Fault& fault : way.faults) calls.add_fault(fault);
    EXPECT_EQ(save_loaded(calls, loaded), way.locked ? 0 : 2004);
    ::close(held);
    for (const auto& e : entries) {
      EXPECT_EQ(fs::exists(fs::symlink_status(e.name)), !(e.removed && way.locked)) << e.name;
    }
    EXPECT_EQ(ScratchDir::read_file("keep.txt"), "kept");
    EXPECT_EQ(ScratchDir::read_file("db.txt"), way.locked ? saved() : kGuardedLedger);
  }
}

}  // namespace
}  // namespace zachet::ledger
