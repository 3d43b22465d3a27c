#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "files/system_calls.h"

namespace zachet::files {

int PosixSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
int PosixSystemCalls::openat(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags | O_CLOEXEC, mode);
}
int PosixSystemCalls::open_tmpfile(int folder, mode_t mode) {
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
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
int PosixSystemCalls::fstatat(int folder, const char* name, struct stat& info, int flags) {
  return ::fstatat(folder, name, &info, flags);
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
int PosixSystemCalls::linkat(int fd, int folder, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}
int PosixSystemCalls::renameat(int from_folder, const char* from, int to_folder, const char* to) {
  return ::renameat(from_folder, from, to_folder, to);
}
int PosixSystemCalls::unlinkat(int folder, const char* name) {
  return ::unlinkat(folder, name, 0);
}
int PosixSystemCalls::faccessat(int folder, const char* name, int mode) {
  return ::faccessat(folder, name, mode, AT_EACCESS);
}
int PosixSystemCalls::flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int PosixSystemCalls::lock_open_file(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock);
}
int PosixSystemCalls::sync_file_system(int fd) {
  return ::syncfs(fd);
}
int PosixSystemCalls::read_directory(int folder, std::vector<std::string>& names) {
  // A descriptor of its own: closedir closes it, and the folder's stays.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return -1;
  }
  names.clear();
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  errno = error;
  return error == 0 ? 0 : -1;
}
mode_t PosixSystemCalls::file_creation_mask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
bool PosixSystemCalls::real_path(const char* path, std::string& resolved) {
  char* result = ::realpath(path, nullptr);
  if (result == nullptr) return false;
  resolved = result;
  std::free(result);
  return true;
}

}  // namespace zachet::files
