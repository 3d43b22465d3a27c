#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zachet::files {

// The operating system's file calls, one virtual per call, so tests can make
// any one of them fail. They return what POSIX returns and set errno. The
// `...at` calls work relative to an open folder (AT_FDCWD: the current one).
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual int openat(int folder, const char* name, int flags, mode_t mode) = 0;
  // A new file in `folder` that has no name yet (O_TMPFILE), read and write;
  // it vanishes when closed unless linked first. EOPNOTSUPP (or EISDIR on
  // old kernels) where the file system cannot make one.
  virtual int open_tmpfile(int folder, mode_t mode) = 0;
  virtual long read(int fd, void* buffer, std::size_t size) = 0;
  virtual long write(int fd, const void* buffer, std::size_t size) = 0;
  // Reads at `offset` without moving the file's position.
  virtual long pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
  virtual int close(int fd) = 0;
  virtual int stat(const char* path, struct stat& info) = 0;
  virtual int fstat(int fd, struct stat& info) = 0;
  virtual int fstatat(int folder, const char* name, struct stat& info, int flags) = 0;
  // Whether the descriptor is a terminal (isatty).
  virtual bool is_terminal(int fd) = 0;
  virtual int set_blocking(int fd) = 0;
  virtual int fsync(int fd) = 0;
  // Asks the system to start writing the file's dirty pages out now; a
  // hint only, so a later fsync has less to wait for.
  virtual void start_writeback(int fd) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
  // The file's access ACL in libacl's external form; ENOTSUP where the file
  // system keeps none. The extended attributes' names, one's value, and
  // setting one. A descriptor opened for its path only (O_PATH) is read
  // through /proc.
  virtual int get_acl(int fd, std::string& acl) = 0;
  virtual int set_acl(int fd, const std::string& acl) = 0;
  // The same for a folder made for a file's sake: each entry that may read
  // may also search it.
  virtual int set_searchable_acl(int fd, const std::string& acl) = 0;
  virtual int list_attributes(int fd, std::vector<std::string>& names) = 0;
  virtual int get_attribute(int fd, const char* name, std::string& value) = 0;
  virtual int set_attribute(int fd, const char* name, const std::string& value) = 0;
  // Gives the open file `fd` the name `name` in `folder` (linkat through
  // /proc/self/fd, which needs no privilege); never replaces a name.
  virtual int linkat(int fd, int folder, const char* name) = 0;
  virtual int renameat(int from_folder, const char* from, int to_folder, const char* to) = 0;
  virtual int unlinkat(int folder, const char* name) = 0;
  virtual int mkdirat(int folder, const char* name, mode_t mode) = 0;
  // With the effective user and group, as the kernel will check them.
  virtual int faccessat(int folder, const char* name, int mode) = 0;
  virtual int flock(int fd, int operation) = 0;
  // An exclusive open file description lock (F_OFD_SETLK) on the whole of
  // `fd`, open for writing, without waiting: EAGAIN or EACCES while another
  // holds one. It goes when the descriptor is closed.
  virtual int lock_open_file(int fd) = 0;
  // Writes out everything of the file system that holds `fd` (syncfs).
  virtual int sync_file_system(int fd) = 0;
  // The names in `folder`, "." and ".." left out.
  virtual int read_directory(int folder, std::vector<std::string>& names) = 0;
  // The process's umask, left as it was.
  virtual mode_t file_creation_mask() = 0;
  // Resolves symbolic links; false (errno set) on failure.
  virtual bool real_path(const char* path, std::string& resolved) = 0;
};

class PosixSystemCalls final : public SystemCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  int openat(int folder, const char* name, int flags, mode_t mode) override;
  int open_tmpfile(int folder, mode_t mode) override;
  long read(int fd, void* buffer, std::size_t size) override;
  long write(int fd, const void* buffer, std::size_t size) override;
  long pread(int fd, void* buffer, std::size_t size, off_t offset) override;
  int close(int fd) override;
  int stat(const char* path, struct stat& info) override;
  int fstat(int fd, struct stat& info) override;
  int fstatat(int folder, const char* name, struct stat& info, int flags) override;
  bool is_terminal(int fd) override;
  int set_blocking(int fd) override;
  int fsync(int fd) override;
  void start_writeback(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int get_acl(int fd, std::string& acl) override;
  int set_acl(int fd, const std::string& acl) override;
  int set_searchable_acl(int fd, const std::string& acl) override;
  int list_attributes(int fd, std::vector<std::string>& names) override;
  int get_attribute(int fd, const char* name, std::string& value) override;
  int set_attribute(int fd, const char* name, const std::string& value) override;
  int linkat(int fd, int folder, const char* name) override;
  int renameat(int from_folder, const char* from, int to_folder, const char* to) override;
  int unlinkat(int folder, const char* name) override;
  int mkdirat(int folder, const char* name, mode_t mode) override;
  int faccessat(int folder, const char* name, int mode) override;
  int flock(int fd, int operation) override;
  int lock_open_file(int fd) override;
  int sync_file_system(int fd) override;
  int read_directory(int folder, std::vector<std::string>& names) override;
  mode_t file_creation_mask() override;
  bool real_path(const char* path, std::string& resolved) override;
};

}  // namespace zachet::files
