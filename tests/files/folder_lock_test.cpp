// The lock that keeps saves of one file apart: made so that whoever may
// replace the file may take it, held against every other save of it, and
// a long wait for it said and unsaid.
#include "files/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/stop.h"
#include "support/held_lock.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

class FolderLockTest : public ::testing::Test {
 protected:
  FolderLockTest() : folder_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderLockTest() override { ::close(folder_); }
  FolderLockTest(const FolderLockTest&) = delete;
  FolderLockTest& operator=(const FolderLockTest&) = delete;

  static struct stat state_of(const char* name) {
    struct stat info {};
    EXPECT_EQ(::stat(name, &info), 0) << name;
    return info;
  }

  ScratchDir dir_;
  PosixSystemCalls calls_;
  int folder_;
};

// Mode bits of the target, not less the umask; the owner and group where
// the user may set them (root here); a lock file already there is left as
// it is.
TEST_F(FolderLockTest, TheLockFileTakesTheTargetsModeOwnerAndGroup) {
  const bool root = ::geteuid() == 0;
  const struct {
    mode_t target;
    mode_t lock_file;
  } cases[] = {{0660, 0660}, {0640, 0640}, {0600, 0600}, {0666, 0666}, {04764, 0664}};
  const mode_t umask_before = ::umask(077);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ::unlink(".db.txt.lock");
    ScratchDir::write_file("db.txt", "old");
    ASSERT_EQ(::chmod("db.txt", c.target), 0);
    if (root) {
      ASSERT_EQ(::chown("db.txt", 65534, 100), 0);
    }
    const struct stat target = state_of("db.txt");
    {
      const FolderLock lock(calls_, folder_, "db.txt", &target, {});
      EXPECT_TRUE(lock.held());
    }
    const struct stat made = state_of(".db.txt.lock");
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, c.lock_file);
    if (root) {
      EXPECT_EQ(made.st_uid, 65534u);
      EXPECT_EQ(made.st_gid, 100u);
    }
  }
  {
    SCOPED_TRACE("no target yet");
    ::unlink(".db.txt.lock");
    ::umask(027);
    const FolderLock lock(calls_, folder_, "db.txt", nullptr, {});
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(state_of(".db.txt.lock").st_mode & 07777, 0640u);
  }
  {
    SCOPED_TRACE("a lock file there already");
    ASSERT_EQ(::chmod(".db.txt.lock", 0604), 0);
    const struct stat target = state_of("db.txt");
    const FolderLock lock(calls_, folder_, "db.txt", &target, {});
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(state_of(".db.txt.lock").st_mode & 07777, 0604u);
  }
  ::umask(umask_before);
}

// Two saves of one file, whatever descriptors they hold, one after the
// other; a save of another file in the folder does not wait.
TEST_F(FolderLockTest, SavesOfOneFileExcludeEachOther) {
  std::optional<FolderLock> first;
  first.emplace(calls_, folder_, "db.txt", nullptr, StopCheck{});
  ASSERT_TRUE(first->held());
  const testing::HeldLock other(".db.txt.lock");
  EXPECT_FALSE(other.lock());
  {
    const FolderLock elsewhere(calls_, folder_, "other.txt", nullptr, [] {
      ADD_FAILURE() << "waited for another file's lock";
      throw BreakStop{};
    });
    EXPECT_TRUE(elsewhere.held());
  }
  int checks = 0;
  const FolderLock second(calls_, folder_, "db.txt", nullptr, [&] {
    if (++checks == 3) first.reset();
  });
  EXPECT_TRUE(second.held());
  EXPECT_EQ(checks, 3);
  EXPECT_FALSE(other.lock());
}

// What the user is told while a save waits.
class RecordedNotice final : public LockWaitNotice {
 public:
  void show() override { events.emplace_back("show"); }
  void hide() noexcept override { events.emplace_back("hide"); }
  std::vector<std::string> events;
};

// Quiet for a short wait; after a second shown once, and hidden however
// the wait ends: by the lock, or by a stop.
TEST_F(FolderLockTest, ALongWaitIsShownUntilItEnds) {
  const struct {
    const char* what;
    std::chrono::milliseconds held_for;
    bool stopped;
    std::vector<std::string> events;
  } cases[] = {
      {"a short wait", 200ms, false, {}},
      {"a long wait", 1500ms, false, {"show", "hide"}},
      {"a long wait stopped", 1500ms, true, {"show", "hide"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::HeldLock other(".db.txt.lock");
    ASSERT_TRUE(other.lock());
    RecordedNotice notice;
    const auto start = std::chrono::steady_clock::now();
    bool shown_before_a_second = false;
    auto check = [&] {
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited < FolderLock::kNoticeAfter && !notice.events.empty()) shown_before_a_second = true;
      if (waited < c.held_for) return;
      if (c.stopped) throw BreakStop{};
      other.unlock();
    };
    bool held = false;
    try {
      const FolderLock lock(calls_, folder_, "db.txt", nullptr, check, &notice);
      held = lock.held();
    } catch (const BreakStop&) {
      held = false;
    }
    EXPECT_EQ(held, !c.stopped);
    EXPECT_EQ(notice.events, c.events);
    EXPECT_FALSE(shown_before_a_second);
  }
}

}  // namespace
}  // namespace zachet::files
