/*
 * Stands between the code under test and the real system calls, so that a test can make chosen
 * calls fail. Each method passes its own name to fails(), which logs it and counts it against the
 * active faults. If a fault is due, the method returns its failure value with errno set, and
 * otherwise it forwards to real_. The log and the counts are shared by all the methods, so the
 * order of calls decides which one fails.
 */
#include "support/fault_system_calls.h"

namespace zachet::testing {

// The name is logged before any fault is looked at, so the log holds failed calls as well as those
// passed on.
bool FaultSystemCalls::fails(const char* call) {
  log_.emplace_back(call);
  for (ActiveFault& active : faults_) {
    // A fault with an empty name counts every call, whichever method made it. Otherwise the whole
    // name must match: a fault on "open" does not count "openat".
    if (!active.fault.call.empty() && active.fault.call != call) continue;
    ++active.seen;
    // Calls are counted from 1. With nth 2 and times 3, calls 2, 3 and 4 fail and call 5 goes
    // through; with times 0 none fails.
    if (active.seen >= active.fault.nth && active.seen < active.fault.nth + active.fault.times) {
      // The hook runs before errno is set, so nothing it does can change the error the caller
      // sees. It must not remove this fault, which is still read on the next line.
      if (active.fault.during) active.fault.during();
      errno = active.fault.error;
      // The first fault that is due ends the search, so faults later in the list do not count this
      // call.
      return true;
    }
  }
  return false;
}

int FaultSystemCalls::open(const char* path, int flags, mode_t mode) {
  return fails("open") ? -1 : real_.open(path, flags, mode);
}
int FaultSystemCalls::openat(int folder, const char* name, int flags, mode_t mode) {
  return fails("openat") ? -1 : real_.openat(folder, name, flags, mode);
}
int FaultSystemCalls::open_tmpfile(int folder, mode_t mode) {
  return fails("open_tmpfile") ? -1 : real_.open_tmpfile(folder, mode);
}
long FaultSystemCalls::read(int fd, void* buffer, std::size_t size) {
  return fails("read") ? -1 : real_.read(fd, buffer, size);
}
long FaultSystemCalls::pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return fails("pread") ? -1 : real_.pread(fd, buffer, size, offset);
}
// A failed write puts nothing in the file; a partial write can come only from the real call.
long FaultSystemCalls::write(int fd, const void* buffer, std::size_t size) {
  return fails("write") ? -1 : real_.write(fd, buffer, size);
}
int FaultSystemCalls::close(int fd) {
  // The descriptor is released even when the close reports a failure.
  if (fails("close")) {
    // The real close may change errno, so the injected error is kept and put back after it.
    const int error = errno;
    real_.close(fd);
    errno = error;
    return -1;
  }
  return real_.close(fd);
}
int FaultSystemCalls::stat(const char* path, struct stat& info) {
  return fails("stat") ? -1 : real_.stat(path, info);
}
int FaultSystemCalls::fstat(int fd, struct stat& info) {
  return fails("fstat") ? -1 : real_.fstat(fd, info);
}
int FaultSystemCalls::fstatat(int folder, const char* name, struct stat& info, int flags) {
  return fails("fstatat") ? -1 : real_.fstatat(folder, name, info, flags);
}

// A failure here reads as "not a terminal", even for a descriptor in terminals_. Without one, that
// set makes a descriptor count as a terminal whatever the real call would say.
bool FaultSystemCalls::is_terminal(int fd) {
  if (fails("is_terminal")) return false;
  return terminals_.contains(fd) || real_.is_terminal(fd);
}
int FaultSystemCalls::set_blocking(int fd) {
  return fails("set_blocking") ? -1 : real_.set_blocking(fd);
}
int FaultSystemCalls::fsync(int fd) {
  return fails("fsync") ? -1 : real_.fsync(fd);
}
int FaultSystemCalls::fchmod(int fd, mode_t mode) {
  return fails("fchmod") ? -1 : real_.fchmod(fd, mode);
}
int FaultSystemCalls::fchown(int fd, uid_t owner, gid_t group) {
  return fails("fchown") ? -1 : real_.fchown(fd, owner, group);
}
int FaultSystemCalls::get_acl(int fd, std::string& acl) {
  return fails("get_acl") ? -1 : real_.get_acl(fd, acl);
}
int FaultSystemCalls::set_acl(int fd, const std::string& acl) {
  return fails("set_acl") ? -1 : real_.set_acl(fd, acl);
}
int FaultSystemCalls::list_attributes(int fd, std::vector<std::string>& names) {
  return fails("list_attributes") ? -1 : real_.list_attributes(fd, names);
}
int FaultSystemCalls::get_attribute(int fd, const char* name, std::string& value) {
  return fails("get_attribute") ? -1 : real_.get_attribute(fd, name, value);
}
int FaultSystemCalls::set_attribute(int fd, const char* name, const std::string& value) {
  return fails("set_attribute") ? -1 : real_.set_attribute(fd, name, value);
}
int FaultSystemCalls::linkat(int fd, int folder, const char* name) {
  return fails("linkat") ? -1 : real_.linkat(fd, folder, name);
}
// An injected failure leaves both names as they were, because the real rename is not made.
int FaultSystemCalls::renameat(int from_folder, const char* from, int to_folder, const char* to) {
  return fails("renameat") ? -1 : real_.renameat(from_folder, from, to_folder, to);
}
int FaultSystemCalls::unlinkat(int folder, const char* name) {
  return fails("unlinkat") ? -1 : real_.unlinkat(folder, name);
}
int FaultSystemCalls::set_searchable_acl(int fd, const std::string& acl) {
  return fails("set_searchable_acl") ? -1 : real_.set_searchable_acl(fd, acl);
}
int FaultSystemCalls::mkdirat(int folder, const char* name, mode_t mode) {
  return fails("mkdirat") ? -1 : real_.mkdirat(folder, name, mode);
}
int FaultSystemCalls::faccessat(int folder, const char* name, int mode) {
  return fails("faccessat") ? -1 : real_.faccessat(folder, name, mode);
}
int FaultSystemCalls::flock(int fd, int operation) {
  return fails("flock") ? -1 : real_.flock(fd, operation);
}
int FaultSystemCalls::lock_open_file(int fd) {
  return fails("lock_open_file") ? -1 : real_.lock_open_file(fd);
}
// Counted apart from "fsync", so a fault on one does not touch the other.
int FaultSystemCalls::sync_file_system(int fd) {
  return fails("sync_file_system") ? -1 : real_.sync_file_system(fd);
}
int FaultSystemCalls::read_directory(int folder, std::vector<std::string>& names) {
  return fails("read_directory") ? -1 : real_.read_directory(folder, names);
}
// Failure is false here rather than -1, and `resolved` is then left unchanged.
bool FaultSystemCalls::real_path(const char* path, std::string& resolved) {
  return fails("real_path") ? false : real_.real_path(path, resolved);
}

}  // namespace zachet::testing
