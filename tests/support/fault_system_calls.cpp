#include "support/fault_system_calls.h"

namespace zachet::testing {

bool FaultSystemCalls::fails(const char* call) {
  log_.emplace_back(call);
  for (ActiveFault& active : faults_) {
    if (!active.fault.call.empty() && active.fault.call != call) continue;
    ++active.seen;
    if (active.seen >= active.fault.nth && active.seen < active.fault.nth + active.fault.times) {
      if (active.fault.during) active.fault.during();
      errno = active.fault.error;
      return true;
    }
  }
  return false;
}

int FaultSystemCalls::open(const char* path, int flags, mode_t mode) {
  return fails("open") ? -1 : real_.open(path, flags, mode);
}
int FaultSystemCalls::make_temporary(std::string& path_template, int suffix_length) {
  return fails("make_temporary") ? -1 : real_.make_temporary(path_template, suffix_length);
}
long FaultSystemCalls::read(int fd, void* buffer, std::size_t size) {
  return fails("read") ? -1 : real_.read(fd, buffer, size);
}
long FaultSystemCalls::write(int fd, const void* buffer, std::size_t size) {
  return fails("write") ? -1 : real_.write(fd, buffer, size);
}
int FaultSystemCalls::close(int fd) {
  // The descriptor is released even when the close reports a failure.
  if (fails("close")) {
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
bool FaultSystemCalls::is_terminal(int fd) {
  return fails("is_terminal") ? false : real_.is_terminal(fd);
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
int FaultSystemCalls::rename(const char* from, const char* to) {
  return fails("rename") ? -1 : real_.rename(from, to);
}
int FaultSystemCalls::unlink(const char* path) {
  return fails("unlink") ? -1 : real_.unlink(path);
}
int FaultSystemCalls::access(const char* path, int mode) {
  return fails("access") ? -1 : real_.access(path, mode);
}
bool FaultSystemCalls::real_path(const char* path, std::string& resolved) {
  return fails("real_path") ? false : real_.real_path(path, resolved);
}

}  // namespace zachet::testing
