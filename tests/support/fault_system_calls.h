#pragma once

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/system_calls.h"

namespace zachet::testing {

// The real calls, with the N-th call (counted from 1 over every call, or over
// calls of one name) failing with a chosen errno.
class FaultSystemCalls : public files::SystemCalls {
 public:
  struct Fault {
    std::string call;  // "" for any call
    int nth = 0;       // 1-based, among calls that match `call`
    int error = EIO;
    int times = 1;  // how many consecutive matching calls fail
    // Runs as each failure strikes, as a signal handler would during the call.
    std::function<void()> during{};
  };

  void add_fault(Fault fault) { faults_.push_back({fault, 0}); }
  // From now on is_terminal(fd) says yes, as on a terminal.
  void pretend_terminal(int fd) { terminals_.insert(fd); }
  // Every call so far, in order.
  const std::vector<std::string>& log() const { return log_; }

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
  void start_writeback(int fd) override { real_.start_writeback(fd); }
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
  mode_t file_creation_mask() override { return real_.file_creation_mask(); }
  bool real_path(const char* path, std::string& resolved) override;

 private:
  struct ActiveFault {
    Fault fault;
    int seen;
  };
  // True (errno set) when this call is to fail.
  bool fails(const char* call);

  files::PosixSystemCalls real_;
  std::vector<ActiveFault> faults_;
  std::vector<std::string> log_;
  std::set<int> terminals_;
};

// Every open of an unnamed file refused, as on a file system without O_TMPFILE.
inline const FaultSystemCalls::Fault kNoUnnamedFiles{"open_tmpfile", 1, EOPNOTSUPP, 1 << 20};

}  // namespace zachet::testing
