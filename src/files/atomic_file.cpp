#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "files/journal_file.h"

namespace zachet::files {

using zachet::errors::kCannotOpen;
using zachet::errors::kHardLinked;
using zachet::errors::kLedgerChanged;
using zachet::errors::kNoLock;
using zachet::errors::kWriteFailed;

namespace {

constexpr std::size_t kWritebackEvery = 4 << 20;
// Names tried before giving up; each is taken only by a clash of 36 bits.
constexpr int kNameTries = 100;

FilePlace placed(FileLayer& files, const char* path, std::uint16_t call_site) {
  IoResult<FilePlace> place = locate_file(files, path);
  if (!place) zachet::throw_run_time_error(kCannotOpen, call_site, error_number(place));
  return std::move(*place);
}

// Where O_TMPFILE is not to be had: the file system cannot make such a
// file (EOPNOTSUPP), or the kernel does not know the flag (EISDIR, EINVAL).
bool no_unnamed_files(const IoResult<>& opened) {
  if (!failed(opened)) return false;
  const int error = opened.error().number;
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

AtomicFile::AtomicFile(FileLayer& files, const char* path, std::uint16_t call_site,
                       StopCheck check_stop)
    : files_(files),
      call_site_(call_site),
      own_place_(placed(files, path, call_site)),
      place_(&own_place_),
      check_stop_(std::move(check_stop)),
      names_(own_place_.name) {
  SystemCalls& calls = files_.calls();
  if (calls.fstatat(folder(), place_->name.c_str(), target_info_, AT_SYMLINK_NOFOLLOW) == 0) {
    replacing_ = true;
    check_replaceable();
  } else if (errno != ENOENT) {
    fail(kCannotOpen, errno);
  }
  open_temporary();
}

AtomicFile::AtomicFile(FileLayer& files, const LoadedFile& loaded, std::uint16_t call_site,
                       StopCheck check_stop, LockWaitNotice* notice)
    : files_(files),
      call_site_(call_site),
      place_(&loaded.place),
      loaded_(&loaded),
      check_stop_(std::move(check_stop)),
      notice_(notice),
      names_(loaded.place.name) {
  // Nothing is written for a ledger that another program has changed.
  replacing_ = check_loaded(kCannotOpen) == LoadedFileState::unchanged;
  if (replacing_) {
    target_info_ = loaded.as_read;
    check_replaceable();
  }
  open_temporary();
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  (void)file_.descriptor.close();
  if (!temporary_.empty()) files_.calls().unlinkat(folder(), temporary_.c_str());
}

std::string AtomicFile::temporary_path() const {
  if (temporary_.empty()) return {};
  return directory_of(place_->resolved) + "/" + temporary_;
}

void AtomicFile::fail(std::uint16_t number, int system_error) {
  zachet::throw_run_time_error(number, call_site_, system_error);
}

void AtomicFile::check_replaceable() {
  if (!S_ISREG(target_info_.st_mode)) fail(kCannotOpen);
  // Through the file layer: a read-only file system is the device's to
  // report (the prompt), as every other device error is.
  SystemCalls& calls = files_.calls();
  const IoResult<> writable = files_.attempt(
      true, file_, [&] { return calls.faccessat(folder(), place_->name.c_str(), W_OK); });
  if (!writable) fail(kCannotOpen, error_number(writable));
  // Its other names would keep the old content and part from the ledger;
  // those in the journal's folder are the old versions kept on purpose.
  if (other_names(target_info_)) fail(kHardLinked);
}

bool AtomicFile::other_names(const struct stat& info) {
  return info.st_nlink > 1 && info.st_nlink > 1 + kept_links(files_.calls(), *place_, info);
}

LoadedFileState AtomicFile::check_loaded(std::uint16_t when_unknown) {
  const IoResult<LoadedFileState> state = check_loaded_file(files_.calls(), *loaded_);
  if (!state) fail(when_unknown);
  if (*state == LoadedFileState::changed) fail(kLedgerChanged);
  return *state;
}

void AtomicFile::open_temporary() {
  if (!open_unnamed()) open_named();
}

bool AtomicFile::open_unnamed() {
  SystemCalls& calls = files_.calls();
  int fd = -1;
  const IoResult<> opened = files_.attempt(true, file_, [&] {
    fd = calls.open_tmpfile(folder(), 0600);
    return fd;
  });
  if (no_unnamed_files(opened)) return false;
  if (!opened) fail(kCannotOpen, error_number(opened));
  file_.descriptor = Descriptor(calls, fd);
  // It gets its name through /proc/self/fd; without that, a named file instead.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  struct stat info {};
  if (calls.fstatat(AT_FDCWD, self.c_str(), info, 0) != 0) {
    (void)file_.descriptor.close();
    return false;
  }
  unnamed_ = true;
  return true;
}

void AtomicFile::open_named() {
  // Created exclusively, so nothing else's file (nor a symbolic link) is
  // ever taken over.
  SystemCalls& calls = files_.calls();
  for (int tries = 1;; ++tries) {
    const std::string candidate = names_.next();
    int fd = -1;
    const IoResult<> opened = files_.attempt(true, file_, [&] {
      fd = calls.openat(folder(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      return fd;
    });
    if (opened) {
      file_.descriptor = Descriptor(calls, fd);
      temporary_ = candidate;
      break;
    }
    if (!failed(opened) || opened.error().number != EEXIST || tries == kNameTries)
      fail(kCannotOpen, error_number(opened));
  }
  // Locked until it is renamed, so that no other save takes it for a leftover.
  calls.flock(file_.descriptor.get(), LOCK_EX | LOCK_NB);
}

void AtomicFile::keep_journal(SaveJournal& journal) {
  journal_ = &journal;
  written_.emplace();
}

void AtomicFile::write(std::string_view bytes) {
  if (written_) written_->add(bytes);
  write_digested(bytes);
}

void AtomicFile::write_digested(std::string_view bytes) {
  SystemCalls& calls = files_.calls();
  while (!bytes.empty()) {
    long written = 0;
    const IoResult<> done = files_.attempt(true, file_, [&] {
      written = calls.write(file_.descriptor.get(), bytes.data(), bytes.size());
      return written;
    });
    if (failed(done)) fail(kWriteFailed, error_number(done));
    if (ignored(done)) {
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

void AtomicFile::set_mode(bool replacing) {
  if (replacing) {
    const KeptMetadata kept = read_replaced();
    target_acl_ = kept.has_acl ? kept.acl : std::string();
    give_kept_metadata(files_, file_, kept, call_site_, incomplete_);
    return;
  }
  target_acl_.clear();
  SystemCalls& calls = files_.calls();
  const int fd = file_.descriptor.get();
  const mode_t mode = 0666 & ~calls.file_creation_mask();
  const IoResult<> done = files_.attempt(true, file_, [&] { return calls.fchmod(fd, mode); });
  if (failed(done)) fail(kWriteFailed, error_number(done));
  if (ignored(done)) incomplete_ = true;
}

KeptMetadata AtomicFile::read_replaced() {
  SystemCalls& calls = files_.calls();
  OpenFile old;
  int fd = -1;
  auto open_as = [&](int flags) {
    return files_.attempt(false, old, [&] {
      fd = calls.openat(folder(), place_->name.c_str(), flags | O_NOFOLLOW | O_NOCTTY, 0);
      return fd;
    });
  };
  IoResult<> opened = open_as(O_RDONLY | O_NONBLOCK);
  // A file the user may write but not read still tells its ACL.
  if (failed(opened) && (opened.error().number == EACCES || opened.error().number == EPERM))
    opened = open_as(O_PATH);
  if (!opened) fail(kCannotOpen, error_number(opened));
  old.descriptor = Descriptor(calls, fd);
  struct stat info {};
  if (calls.fstat(fd, info) != 0) fail(kCannotOpen, errno);
  if (info.st_dev != target_info_.st_dev || info.st_ino != target_info_.st_ino) {
    // Another file there since the save began.
    if (loaded_ != nullptr || !S_ISREG(info.st_mode)) fail(loaded_ ? kLedgerChanged : kCannotOpen);
    target_info_ = info;
  }
  if (other_names(info)) fail(kHardLinked);
  return read_kept_metadata(files_, old, info, call_site_, incomplete_);
}

void AtomicFile::give_name() {
  SystemCalls& calls = files_.calls();
  for (int tries = 1;; ++tries) {
    const std::string candidate = names_.next();
    const IoResult<> linked = files_.attempt(true, file_, [&] {
      return calls.linkat(file_.descriptor.get(), folder(), candidate.c_str());
    });
    if (linked) {
      temporary_ = candidate;
      return;
    }
    if (!failed(linked) || linked.error().number != EEXIST || tries == kNameTries)
      fail(kWriteFailed, error_number(linked));
  }
}

void AtomicFile::commit() {
  SystemCalls& calls = files_.calls();
  auto step = [&](auto&& operation) {
    const IoResult<> done = files_.attempt(true, file_, operation);
    if (failed(done)) fail(kWriteFailed, error_number(done));
    if (ignored(done)) incomplete_ = true;
  };
  auto sync = [&] { step([&] { return calls.fsync(file_.descriptor.get()); }); };
  set_mode(replacing_);
  sync();
  if (incomplete_) fail(kWriteFailed);

  // From here to the folder's sync no other save of the file runs, so none
  // can slip in between the check and the rename. Without the lock that
  // could happen unseen, so nothing is written.
  const FolderLock lock(calls, folder(), place_->name, replacing_ ? &target_info_ : nullptr,
                        check_stop_, notice_, target_acl_.empty() ? nullptr : &target_acl_);
  if (!lock.held()) fail(kNoLock);
  remove_leftover_temporaries(calls, folder(), names_, temporary_);
  if (loaded_ != nullptr) {
    const bool replacing = check_loaded(kWriteFailed) == LoadedFileState::unchanged;
    if (replacing != replacing_) {
      // Gone or back since the save began: the mode follows.
      replacing_ = replacing;
      set_mode(replacing_);
      sync();
      if (incomplete_) fail(kWriteFailed);
    }
  }
  // No posting without its record: on record first, then published.
  if (journal_ != nullptr)
    journal_->before_rename(*place_, replacing_ ? &target_info_ : nullptr,
                            target_acl_.empty() ? nullptr : &target_acl_,
                            {written_->size(), written_->hex()});
  if (unnamed_) give_name();
  // A close is never retried: the descriptor is gone even when it fails.
  if (const IoResult<> closed = file_.descriptor.close(); !closed)
    fail(kWriteFailed, error_number(closed));
  step(
      [&] { return calls.renameat(folder(), temporary_.c_str(), folder(), place_->name.c_str()); });
  if (incomplete_) fail(kWriteFailed);
  committed_ = true;

  // Make the rename itself durable. The new ledger is in place by now, so a
  // failure here is not reported as a failed save. A folder opened only to
  // work in (the user may not read it) cannot be synced: its file system
  // is, through the lock file.
  if (calls.fsync(folder()) != 0 && errno == EBADF) calls.sync_file_system(lock.descriptor());
}

}  // namespace zachet::files
