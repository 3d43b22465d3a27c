#include "files/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/error_numbers.h"
#include "base/stop.h"

namespace zachet::files {

using files::IoOutcome;
using files::IoStatus;
using zachet::errors::kCannotOpen;
using zachet::errors::kWriteFailed;

namespace {

constexpr std::size_t kWritebackEvery = 4 << 20;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AtomicFile::AtomicFile(files::FileLayer& files, const char* path, std::uint16_t call_site)
    : files_(files), call_site_(call_site), target_(path) {
  files::SystemCalls& calls = files_.calls();
  if (calls.stat(path, target_info_) == 0) {
    had_target_ = true;
    std::string resolved;
    if (!S_ISREG(target_info_.st_mode) || calls.access(path, W_OK) != 0 ||
        !calls.real_path(path, resolved))
      fail(kCannotOpen);
    target_ = resolved;
  } else if (errno != ENOENT) {
    fail(kCannotOpen);
  }

  // A fresh name beside the target, ".<name>.XXXXXX.tmp", the six X made
  // unique by the system; the file is made with O_EXCL, so nothing else's
  // file (nor a symbolic link) is ever taken over.
  const std::string pattern = directory_of(target_) + "/." + base_name_of(target_) + ".XXXXXX.tmp";
  constexpr int kSuffixLength = 4;  // ".tmp"
  std::string candidate;
  int fd = -1;
  const IoStatus status = files_.attempt(true, file_, [&] {
    candidate = pattern;  // a failed try may leave the X changed
    fd = calls.make_temporary(candidate, kSuffixLength);
    return fd;
  });
  if (!status.ok()) fail(kCannotOpen);
  file_.descriptor = files::Descriptor(calls, fd);
  temporary_ = candidate;
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  file_.descriptor.close();
  if (!temporary_.empty()) files_.calls().unlink(temporary_.c_str());
}

void AtomicFile::fail(std::uint16_t number) {
  zachet::report_error(number, call_site_);
}

void AtomicFile::write(std::string_view bytes) {
  files::SystemCalls& calls = files_.calls();
  while (!bytes.empty()) {
    long written = 0;
    const IoStatus status = files_.attempt(true, file_, [&] {
      written = calls.write(file_.descriptor.get(), bytes.data(), bytes.size());
      return written;
    });
    if (status.outcome == IoOutcome::failed) fail(kWriteFailed);
    if (status.outcome == IoOutcome::ignored) {
      incomplete_ = true;  // go on as told, but never publish the result
      return;
    }
    if (written == 0) fail(kWriteFailed);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    unflushed_ += static_cast<std::size_t>(written);
  }
  // Let the disk work while the rest is being written.
  if (unflushed_ >= kWritebackEvery) {
    calls.start_writeback(file_.descriptor.get());
    unflushed_ = 0;
  }
}

void AtomicFile::commit() {
  files::SystemCalls& calls = files_.calls();
  auto step = [&](auto&& operation) {
    const IoStatus status = files_.attempt(true, file_, operation);
    if (status.outcome == IoOutcome::failed) fail(kWriteFailed);
    if (status.outcome == IoOutcome::ignored) incomplete_ = true;
  };
  if (had_target_) {
    step([&] { return calls.fchmod(file_.descriptor.get(), target_info_.st_mode & 07777); });
    struct stat mine {};
    if (calls.fstat(file_.descriptor.get(), mine) == 0 &&
        (mine.st_uid != target_info_.st_uid || mine.st_gid != target_info_.st_gid)) {
      // Only the owner's privileges allow this; without them the new file
      // stays the user's own, with the old file's mode.
      calls.fchown(file_.descriptor.get(), target_info_.st_uid, target_info_.st_gid);
    }
  }
  step([&] { return calls.fsync(file_.descriptor.get()); });
  // A close is never retried: the descriptor is gone even when it fails.
  if (file_.descriptor.close() != 0) fail(kWriteFailed);
  if (incomplete_) fail(kWriteFailed);
  step([&] { return calls.rename(temporary_.c_str(), target_.c_str()); });
  if (incomplete_) fail(kWriteFailed);
  committed_ = true;

  // Make the rename itself durable. The new ledger is in place by now, so a
  // failure here is not reported as a failed save.
  const std::string directory = directory_of(target_);
  const files::Descriptor folder(calls, calls.open(directory.c_str(), O_RDONLY | O_DIRECTORY, 0));
  if (folder.is_open()) calls.fsync(folder.get());
}

}  // namespace zachet::files
