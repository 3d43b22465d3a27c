#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "files/system_calls.h"

namespace zachet::files {

int PosixSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
int PosixSystemCalls::make_temporary(std::string& path_template, int suffix_length) {
  return ::mkostemps(path_template.data(), suffix_length, O_CLOEXEC);
}
long PosixSystemCalls::read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
long PosixSystemCalls::write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int PosixSystemCalls::close(int fd) {
  return ::close(fd);
}
int PosixSystemCalls::stat(const char* path, struct stat& info) {
  return ::stat(path, &info);
}
int PosixSystemCalls::fstat(int fd, struct stat& info) {
  return ::fstat(fd, &info);
}
bool PosixSystemCalls::is_terminal(int fd) {
  return ::isatty(fd) == 1;
}
int PosixSystemCalls::set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return flags;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
int PosixSystemCalls::fsync(int fd) {
  return ::fsync(fd);
}
void PosixSystemCalls::start_writeback(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}
int PosixSystemCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int PosixSystemCalls::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int PosixSystemCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int PosixSystemCalls::unlink(const char* path) {
  return ::unlink(path);
}
int PosixSystemCalls::access(const char* path, int mode) {
  return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}
bool PosixSystemCalls::real_path(const char* path, std::string& resolved) {
  char* result = ::realpath(path, nullptr);
  if (result == nullptr) return false;
  resolved = result;
  std::free(result);
  return true;
}

}  // namespace zachet::files
