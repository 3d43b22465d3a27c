#pragma once

#include <functional>

#include "files/system_calls.h"

namespace zachet::files {

// Called while a save waits for another's lock; it may end the wait by
// throwing a stop.
using StopCheck = std::function<void()>;

// An exclusive advisory lock (flock) on an open folder, so that saves into
// it run one after the other; released when it goes. While another holds
// it, the wait tries again every few milliseconds and calls `check_stop` in
// between. Where the file system refuses the lock for any other reason,
// nothing is held and the caller goes on without it.
class FolderLock {
 public:
  FolderLock(SystemCalls& calls, int folder, const StopCheck& check_stop);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return held_; }

 private:
  SystemCalls& calls_;
  int folder_;
  bool held_ = false;
};

}  // namespace zachet::files
