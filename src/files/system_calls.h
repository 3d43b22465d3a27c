#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace zachet::files {

// The operating system's file calls, one virtual per call, so tests can make
// any one of them fail. They return what POSIX returns and set errno.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  // Creates a new file, read and write, mode 0600, as mkostemps: the
  // "XXXXXX" before the last `suffix_length` characters of `path_template`
  // become the name's unique part. Never takes over what is already there.
  virtual int make_temporary(std::string& path_template, int suffix_length) = 0;
  virtual long read(int fd, void* buffer, std::size_t size) = 0;
  virtual long write(int fd, const void* buffer, std::size_t size) = 0;
  virtual int close(int fd) = 0;
  virtual int stat(const char* path, struct stat& info) = 0;
  virtual int fstat(int fd, struct stat& info) = 0;
  // Whether the descriptor is a terminal (isatty).
  virtual bool is_terminal(int fd) = 0;
  virtual int set_blocking(int fd) = 0;
  virtual int fsync(int fd) = 0;
  // Asks the system to start writing the file's dirty pages out now; a
  // hint only, so a later fsync has less to wait for.
  virtual void start_writeback(int fd) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  // With the effective user and group, as the kernel will check them.
  virtual int access(const char* path, int mode) = 0;
  // Resolves symbolic links; false (errno set) on failure.
  virtual bool real_path(const char* path, std::string& resolved) = 0;
};

class PosixSystemCalls final : public SystemCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  int make_temporary(std::string& path_template, int suffix_length) override;
  long read(int fd, void* buffer, std::size_t size) override;
  long write(int fd, const void* buffer, std::size_t size) override;
  int close(int fd) override;
  int stat(const char* path, struct stat& info) override;
  int fstat(int fd, struct stat& info) override;
  bool is_terminal(int fd) override;
  int set_blocking(int fd) override;
  int fsync(int fd) override;
  void start_writeback(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int access(const char* path, int mode) override;
  bool real_path(const char* path, std::string& resolved) override;
};

}  // namespace zachet::files
