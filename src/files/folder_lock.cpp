#include "files/folder_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

namespace zachet::files {

namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(10);
// A lock file removed between the look and the open is looked for again;
// past this many times the save gives up.
constexpr int kOpenTries = 10;
// Never follows a link, never waits for a FIFO's reader, never takes a terminal.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Hides a notice that was shown, however the wait ends.
class ShownNotice {
 public:
  explicit ShownNotice(LockWaitNotice* notice) : notice_(notice) {}
  ~ShownNotice() {
    if (shown_) notice_->hide();
  }
  ShownNotice(const ShownNotice&) = delete;
  ShownNotice& operator=(const ShownNotice&) = delete;
  void show() {
    if (notice_ == nullptr || shown_) return;
    notice_->show();
    shown_ = true;
  }

 private:
  LockWaitNotice* notice_;
  bool shown_ = false;
};

}  // namespace

std::string lock_file_name(const std::string& target) {
  return "." + target + ".lock";
}

FolderLock::FolderLock(SystemCalls& calls, int folder, const std::string& target,
                       const struct stat* target_info, const StopCheck& check_stop,
                       LockWaitNotice* notice, const std::string* target_acl) {
  if (!open_lock_file(calls, folder, lock_file_name(target), target_info, target_acl)) return;
  // Tries that do not block: a blocking wait would not return for the
  // break key.
  ShownNotice shown(notice);
  const auto notice_at = std::chrono::steady_clock::now() + kNoticeAfter;
  for (;;) {
    if (calls.lock_open_file(file_.get()) == 0) {
      held_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) {
      (void)file_.close();
      return;
    }
    if (check_stop) check_stop();
    if (std::chrono::steady_clock::now() >= notice_at) shown.show();
    std::this_thread::sleep_for(kRetryEvery);
  }
}

bool FolderLock::open_lock_file(SystemCalls& calls, int folder, const std::string& name,
                                const struct stat* target_info, const std::string* target_acl) {
  const mode_t mode =
      target_info != nullptr ? target_info->st_mode & 0666 : 0666 & ~calls.file_creation_mask();
  for (int tries = 0; tries < kOpenTries && !file_.is_open(); ++tries) {
    file_ =
        Descriptor(calls, calls.openat(folder, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, mode));
    if (file_.is_open()) {
      // Made here: the mode exactly, not less the umask, the target's ACL
      // (a user it names may lock too), and the target's owner and group,
      // else its group alone, where the user may set them. A step that fails
      // leaves a lock file that still locks, for fewer users.
      calls.fchmod(file_.get(), mode);
      if (target_acl != nullptr) calls.set_acl(file_.get(), *target_acl);
      if (target_info != nullptr &&
          calls.fchown(file_.get(), target_info->st_uid, target_info->st_gid) != 0)
        calls.fchown(file_.get(), static_cast<uid_t>(-1), target_info->st_gid);
      break;
    }
    if (errno != EEXIST) return false;
    file_ = Descriptor(calls, calls.openat(folder, name.c_str(), kOpenFlags, 0));
    if (!file_.is_open() && errno != ENOENT) return false;
  }
  struct stat info {};
  if (!file_.is_open() || calls.fstat(file_.get(), info) != 0 || !S_ISREG(info.st_mode)) {
    (void)file_.close();
    return false;
  }
  return true;
}

}  // namespace zachet::files
