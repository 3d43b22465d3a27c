#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace zachet::testing {

// Another save's hold on a ledger: the open file description lock on its
// lock file (".db.txt.lock"), as a running save of the program takes it.
// The lock file is made when it is not there.
class HeldLock {
 public:
  explicit HeldLock(const std::string& lock_file)
      : fd_(::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {}
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Takes the lock, waiting for it when `wait`; false when it is not had.
  bool lock(bool wait = false) const { return set(F_WRLCK, wait); }
  void unlock() const { set(F_UNLCK, false); }

 private:
  bool set(short type, bool wait) const {
    struct flock how {};
    how.l_type = type;
    how.l_whence = SEEK_SET;
    return ::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &how) == 0;
  }

  int fd_;
};

}  // namespace zachet::testing
