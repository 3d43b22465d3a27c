/*
 * Carries out the SystemCalls operations on Linux, largely by handing each to the system call of
 * the same kind. Failures are mostly shown by a negative result with the cause in errno, which
 * callers read straight afterwards, so cleanup here takes care not to disturb it. Descriptors this
 * code opens are closed on exec. Reading ACLs and attributes also works on descriptors opened with
 * O_PATH, by going through their names under /proc, which therefore has to be mounted.
 */
#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "files/system_calls.h"

namespace zachet::files {

namespace {

// The attribute calls refuse a descriptor opened for its path only; its
// name in /proc leads them to the same file.
bool path_only(int fd) {
  // F_GETFL is among the few calls an O_PATH descriptor allows. A descriptor whose flags cannot be
  // read counts as an ordinary one, so the call that follows reports the error.
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_PATH) != 0;
}

std::string proc_name(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Calls `fill(buffer, size)` (listxattr's or getxattr's way) until `bytes`
// holds all it gives: asked for the size first, then again while it grows.
template <class Fill>
int filled(std::string& bytes, Fill&& fill) {
  for (;;) {
    const ssize_t size = fill(nullptr, 0);
    if (size < 0) return -1;
    bytes.resize(static_cast<std::size_t>(size));
    // The value may have changed since its size was asked. If it shrank, the string is cut to what
    // came; if it grew, ERANGE starts the round again.
    const ssize_t got = fill(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return -1;
  }
}

// Frees what libacl made, errno left as it was.
void free_acl(acl_t acl) {
  // Callers free the ACL between the call that may have failed and their return, and the errno of
  // that call must survive.
  const int error = errno;
  ::acl_free(acl);
  errno = error;
}

}  // namespace

int PosixSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
int PosixSystemCalls::openat(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags | O_CLOEXEC, mode);
}
int PosixSystemCalls::open_tmpfile(int folder, mode_t mode) {
  // The file has no name until linkat gives it one. O_EXCL is left out because together with
  // O_TMPFILE it would forbid that.
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}
long PosixSystemCalls::read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
long PosixSystemCalls::write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
long PosixSystemCalls::pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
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
  // The other status flags are read first and written back, as F_SETFL replaces the whole set.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return flags;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
int PosixSystemCalls::fsync(int fd) {
  return ::fsync(fd);
}
// A length of 0 means up to the end of the file. This only starts the writing and does not wait
// for it, so it is no replacement for fsync.
void PosixSystemCalls::start_writeback(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}
int PosixSystemCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int PosixSystemCalls::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int PosixSystemCalls::get_acl(int fd, std::string& acl) {
  // acl_get_fd refuses an O_PATH descriptor, hence the way through its /proc name.
  const acl_t got =
      path_only(fd) ? ::acl_get_file(proc_name(fd).c_str(), ACL_TYPE_ACCESS) : ::acl_get_fd(fd);
  if (got == nullptr) return -1;
  const ssize_t size = ::acl_size(got);
  int result = -1;
  if (size > 0) {
    acl.resize(static_cast<std::size_t>(size));
    result = ::acl_copy_ext(acl.data(), got, size) < 0 ? -1 : 0;
  }
  free_acl(got);
  return result;
}
// `acl` must hold a complete external form as get_acl gives it, since acl_copy_int is told no
// length and relies on the one stored in the data.
int PosixSystemCalls::set_acl(int fd, const std::string& acl) {
  const acl_t made = ::acl_copy_int(acl.data());
  if (made == nullptr) return -1;
  const int result = ::acl_set_fd(fd, made);
  free_acl(made);
  return result;
}
int PosixSystemCalls::set_searchable_acl(int fd, const std::string& acl) {
  const acl_t made = ::acl_copy_int(acl.data());
  if (made == nullptr) return -1;
  acl_entry_t entry = nullptr;
  // Each entry that may read may now also search: r-- becomes r-x and rw- becomes rwx, while an
  // entry without read stays as it is. The mask is an entry as well; without its own search bit it
  // would take the new ones away from named users and groups.
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(made, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_permset_t permissions = nullptr;
    // The permission set refers into the entry, so adding to it changes `made` directly.
    if (::acl_get_permset(entry, &permissions) == 0 && ::acl_get_perm(permissions, ACL_READ) == 1)
      ::acl_add_perm(permissions, ACL_EXECUTE);
  }
  const int result = ::acl_set_fd(fd, made);
  free_acl(made);
  return result;
}
int PosixSystemCalls::list_attributes(int fd, std::vector<std::string>& names) {
  const std::string self = path_only(fd) ? proc_name(fd) : std::string();
  std::string list;
  if (filled(list, [&](char* buffer, std::size_t size) {
        return self.empty() ? ::flistxattr(fd, buffer, size)
                            : ::listxattr(self.c_str(), buffer, size);
      }) != 0)
    return -1;
  // Cleared only once the list has been read, so a failure leaves the caller's names as they were.
  names.clear();
  // The kernel ends each name with a zero byte: "user.a\0user.b\0" gives two names.
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}
int PosixSystemCalls::get_attribute(int fd, const char* name, std::string& value) {
  const std::string self = path_only(fd) ? proc_name(fd) : std::string();
  return filled(value, [&](char* buffer, std::size_t size) {
    return self.empty() ? ::fgetxattr(fd, name, buffer, size)
                        : ::getxattr(self.c_str(), name, buffer, size);
  });
}
int PosixSystemCalls::set_attribute(int fd, const char* name, const std::string& value) {
  // Flags of 0 create the attribute or replace one already there.
  return ::fsetxattr(fd, name, value.data(), value.size(), 0);
}
int PosixSystemCalls::linkat(int fd, int folder, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Following the /proc link names the open file itself, whatever its old path now leads to. This
  // also works for a file from open_tmpfile, and needs no special privilege as AT_EMPTY_PATH may.
  return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}
int PosixSystemCalls::renameat(int from_folder, const char* from, int to_folder, const char* to) {
  return ::renameat(from_folder, from, to_folder, to);
}
int PosixSystemCalls::unlinkat(int folder, const char* name) {
  // With no flags only files and links are removed; a folder is refused.
  return ::unlinkat(folder, name, 0);
}
int PosixSystemCalls::mkdirat(int folder, const char* name, mode_t mode) {
  return ::mkdirat(folder, name, mode);
}
int PosixSystemCalls::faccessat(int folder, const char* name, int mode) {
  // AT_EACCESS checks with the effective user and group, the ones that count when a file is
  // opened.
  return ::faccessat(folder, name, mode, AT_EACCESS);
}
int PosixSystemCalls::flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int PosixSystemCalls::lock_open_file(int fd) {
  // Start and length stay 0, which covers the whole file however it grows, and the process id must
  // be 0 for this kind of lock. F_OFD_SETLK does not wait: it fails at once while another open
  // file description holds a conflicting lock.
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
    // readdir returns null both at the end and on an error; only an errno set to 0 beforehand
    // tells them apart.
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
  // closedir may have changed errno. After an error `names` holds the entries read up to then.
  errno = error;
  return error == 0 ? 0 : -1;
}
mode_t PosixSystemCalls::file_creation_mask() {
  // umask can only be read by setting it, so the old value is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
bool PosixSystemCalls::real_path(const char* path, std::string& resolved) {
  // Given no buffer, realpath allocates the result, which is freed here once copied.
  char* result = ::realpath(path, nullptr);
  if (result == nullptr) return false;
  resolved = result;
  std::free(result);
  return true;
}

}  // namespace zachet::files
