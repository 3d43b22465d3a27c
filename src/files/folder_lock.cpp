#include "files/folder_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace zachet::files {

namespace {
constexpr auto kRetryEvery = std::chrono::milliseconds(10);
}  // namespace

FolderLock::FolderLock(SystemCalls& calls, int folder, const StopCheck& check_stop)
    : calls_(calls), folder_(folder) {
  // Tries that do not block: a blocking flock would not return for the
  // break key.
  for (;;) {
    if (calls_.flock(folder_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;
    if (check_stop) check_stop();
    std::this_thread::sleep_for(kRetryEvery);
  }
}

FolderLock::~FolderLock() {
  if (held_) calls_.flock(folder_, LOCK_UN);
}

}  // namespace zachet::files
