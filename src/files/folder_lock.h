#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>

#include "files/descriptor.h"
#include "files/system_calls.h"

namespace zachet::files {

// Called while a save waits for another's lock; it may end the wait by
// throwing a stop.
using StopCheck = std::function<void()>;

// Tells the user that a save waits for another program's save.
class LockWaitNotice {
 public:
  virtual ~LockWaitNotice() = default;
  // Once the wait has lasted FolderLock::kNoticeAfter.
  virtual void show() = 0;
  // When a wait that was shown ends, by the lock or by a stop.
  virtual void hide() noexcept = 0;
};

// The name of the lock file of `target`: ".db.txt.lock" for "db.txt".
std::string lock_file_name(const std::string& target);

// An exclusive lock that saves of one file take before they look at it for
// the last time and rename over it, so they run one after the other
// whoever runs them; released when it goes. It is an open file description
// lock on the lock file beside the target, which works where the folder
// itself cannot be opened (a folder the user may write but not read) and
// on any file system that locks files. The lock file stays: removed, a
// later save could lock a new one while an earlier still holds the old.
//
// A lock file that is not there is made with the target's read and write
// bits (0666 less the umask for a new target), its access ACL when given
// and, where the user may set them, its owner and group, so that whoever
// may replace the target may also lock it. While another holds the lock, the wait tries again every
// few milliseconds and calls `check_stop` in between; after kNoticeAfter it
// shows `notice` (when given), and hides it when it ends. Where no lock can
// be had (the lock file cannot be opened for writing or is no regular file,
// or the file system refuses the lock), nothing is held.
class FolderLock {
 public:
  static constexpr std::chrono::seconds kNoticeAfter{1};

  // `target_info` is the target's state, null when there is none;
  // `target_acl` its access ACL in libacl's external form, null for none.
  FolderLock(SystemCalls& calls, int folder, const std::string& target,
             const struct stat* target_info, const StopCheck& check_stop,
             LockWaitNotice* notice = nullptr, const std::string* target_acl = nullptr);

  bool held() const { return held_; }
  // The lock file, open while the lock is held.
  int descriptor() const { return file_.get(); }

 private:
  bool open_lock_file(SystemCalls& calls, int folder, const std::string& name,
                      const struct stat* target_info, const std::string* target_acl);

  Descriptor file_;
  bool held_ = false;
};

}  // namespace zachet::files
