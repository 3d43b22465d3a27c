/*
 * Keeps a text journal beside a file, and a folder that holds older versions of that file.
 * JournalFile::open finds or makes the journal, last_line searches it backwards for a record the
 * caller accepts, and append adds one synced line. Versions go into the folder opened by
 * open_kept_folder, either as a second link to the old file or as bytes written afresh, and can
 * later be counted or removed by number. The opening, reading and writing functions report errno
 * through IoResult. A JournalFile holds its parent folder as a bare descriptor number, so the
 * FilePlace it was opened from has to stay open while records are appended.
 */
#include "files/journal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

namespace zachet::files {

namespace {

// Only read and write bits are taken over: a `like` of 0755 gives 0644. With no `like`, a umask of
// 027 gives 0640.
mode_t new_file_mode(SystemCalls& calls, const struct stat* like) {
  return like != nullptr ? (like->st_mode & 0666) : (0666 & ~calls.file_creation_mask());
}

// The owner and group of `like` where the user may give them; a file the
// user cannot give them to stays the user's, as a save's own file does.
void give_owner(SystemCalls& calls, int fd, const struct stat* like) {
  if (like == nullptr) return;
  // One call for both fails as a whole when only the owner is refused, so the group is then tried
  // alone; an id of -1 leaves that side unchanged. The second result is dropped because the owner
  // and group are given on a best effort.
  if (calls.fchown(fd, like->st_uid, like->st_gid) != 0)
    (void)calls.fchown(fd, static_cast<uid_t>(-1), like->st_gid);
}

IoResult<> given_acl(SystemCalls& calls, int fd, const std::string* acl) {
  if (acl == nullptr || acl->empty()) return {};
  if (calls.set_acl(fd, *acl) != 0) return io_failure(errno);
  return {};
}

// A write may take fewer bytes than asked, so the view shrinks by what was taken: of 10 bytes with
// 4 written, the last 6 go next. On failure, the bytes already written stay in the file.
IoResult<> whole_write(SystemCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long written = calls.write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    // A write of nothing sets no errno and would repeat for ever, so it gets an error of its own.
    if (written == 0) return io_failure(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

IoResult<> synced(SystemCalls& calls, int fd) {
  if (calls.fsync(fd) != 0) return io_failure(errno);
  return {};
}

// A folder opened only to work in (the user may not read it) cannot be
// synced: its file system is, through `inside`, a file in it.
IoResult<> folder_synced(SystemCalls& calls, int folder, int inside) {
  if (calls.fsync(folder) == 0) return {};
  // EBADF is what fsync gives for a descriptor opened with O_PATH. In both failing cases errno is
  // that of the last call made: fsync for another error, otherwise the file system sync.
  if (errno != EBADF || calls.sync_file_system(inside) != 0) return io_failure(errno);
  return {};
}

}  // namespace

std::string journal_name(const std::string& target) {
  return target + ".journal";
}
std::string kept_folder_name(const std::string& target) {
  return target + ".journal.d";
}

IoResult<JournalFile> JournalFile::open(SystemCalls& calls, const FilePlace& place,
                                        const struct stat* like, const std::string* acl) {
  const int folder = place.folder.get();
  const std::string name = journal_name(place.name);
  bool made = false;
  // Tried first without O_CREAT, so that a journal already there keeps its owner, mode and ACL.
  // Reading is needed as well as appending, since last_line and append both look at what is
  // already stored.
  int fd = calls.openat(folder, name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY, 0);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes sure that `made` is true only for a file this very call created.
    fd = calls.openat(folder, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW,
                      new_file_mode(calls, like));
    made = fd >= 0;
  }
  if (fd < 0) return io_failure(errno);
  Descriptor file(calls, fd);
  struct stat info {};
  if (calls.fstat(fd, info) != 0) return io_failure(errno);
  if (!S_ISREG(info.st_mode)) return io_failure(EINVAL);
  if (made) {
    give_owner(calls, fd, like);
    // Past the umask, as the ledger's own bits are.
    if (like != nullptr && calls.fchmod(fd, like->st_mode & 0666) != 0) return io_failure(errno);
    // The ACL comes after the mode, because a chmod on a file with an ACL rewrites its mask entry.
    if (auto given = given_acl(calls, fd, acl); !given) return failure(given.error());
  }
  return JournalFile(calls, folder, std::move(file), made);
}

// Blocks are read from the end towards the start, and each is cut at its line ends from the right.
// For "a\nb\ncut", "cut" is dropped at the first line end found, then `accept` sees "b" and, if it
// refuses that, "a". Without a line end in the file there is no whole line, and the result is
// empty.
IoResult<std::optional<std::string>> JournalFile::last_line(
    const std::function<bool(std::string_view)>& accept) {
  struct stat info {};
  if (calls_->fstat(file_.get(), info) != 0) return io_failure(errno);
  static constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> block(kBlock);
  auto end = static_cast<off_t>(info.st_size);
  std::string tail;    // the bytes from `end` to the next line end met later
  bool whole = false;  // `tail` is a line up to its line end
  while (end > 0) {
    // A file of 100000 bytes is read as 34464 to 100000, then 0 to 34464.
    const off_t start = end > static_cast<off_t>(kBlock) ? end - static_cast<off_t>(kBlock) : 0;
    const auto size = static_cast<std::size_t>(end - start);
    const long got = calls_->pread(file_.get(), block.data(), size, start);
    if (got < 0) return io_failure(errno);
    // The range lies within the size just taken, so a short read means the file has shrunk.
    if (static_cast<std::size_t>(got) != size) return io_failure(EIO);
    std::string_view piece(block.data(), size);
    for (;;) {
      const std::size_t newline = piece.rfind('\n');
      if (newline == std::string_view::npos) {
        // The line begins in an earlier block; its front part is put before this one when that
        // block is read.
        tail.insert(0, piece);
        break;
      }
      if (whole) {
        tail.insert(0, piece.substr(newline + 1));
        if (accept(tail)) return std::optional<std::string>(std::move(tail));
      }
      // What stands behind the last line end of the file is cut off.
      tail.clear();
      whole = true;
      piece = piece.substr(0, newline);
    }
    end = start;
  }
  // The first line of the file has no line end before it, so the loop above never offers it.
  if (whole && accept(tail)) return std::optional<std::string>(std::move(tail));
  return std::optional<std::string>();
}

// `line` must hold no line end itself, or last_line would later see it as several records.
IoResult<> JournalFile::append(std::string_view line) {
  struct stat info {};
  if (calls_->fstat(file_.get(), info) != 0) return io_failure(errno);
  std::string text;
  if (info.st_size > 0) {
    char last = '\n';
    // After a cut-off "cut", the record "x" is written as "\nx\n", which leaves "cut" as a line
    // that the `accept` of last_line can refuse.
    if (calls_->pread(file_.get(), &last, 1, info.st_size - 1) != 1) return io_failure(errno);
    if (last != '\n') text += '\n';  // a record cut off by a crash stays as it is
  }
  text += line;
  text += '\n';
  if (auto written = whole_write(*calls_, file_.get(), text); !written) return written;
  if (auto done = synced(*calls_, file_.get()); !done) return done;
  // Syncing a file does not make its name in the folder durable, so a new journal needs the folder
  // synced too. The flag is cleared only after that succeeds, so a failure is tried again by the
  // next append.
  if (made_) {
    if (auto done = folder_synced(*calls_, folder_, file_.get()); !done) return done;
    made_ = false;
  }
  return {};
}

IoResult<Descriptor> open_kept_folder(SystemCalls& calls, const FilePlace& place,
                                      const struct stat* like, const std::string* acl) {
  const int folder = place.folder.get();
  const std::string name = kept_folder_name(place.name);
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  // Opened for reading, not just as a path, since the functions that fill the folder sync it
  // through this descriptor. A folder that already exists is returned with its permissions
  // untouched.
  int fd = calls.openat(folder, name.c_str(), flags, 0);
  if (fd < 0 && errno == ENOENT) {
    // For example, 0640 becomes 0750: the read bits 0440 shifted right by two are the search bits
    // 0110.
    const mode_t bits =
        like != nullptr ? (like->st_mode & 0666) : (0666 & ~calls.file_creation_mask());
    // Whoever may read a file in it may also enter it.
    const mode_t mode = bits | ((bits & 0444) >> 2);
    // EEXIST means another process made the folder since the first try, and the one it made is
    // used.
    if (calls.mkdirat(folder, name.c_str(), mode) != 0 && errno != EEXIST) return io_failure(errno);
    fd = calls.openat(folder, name.c_str(), flags, 0);
    if (fd < 0) return io_failure(errno);
    Descriptor made(calls, fd);
    give_owner(calls, fd, like);
    // mkdirat applied the umask to the mode; this puts the full bits back.
    if (calls.fchmod(fd, mode) != 0) return io_failure(errno);
    if (acl != nullptr && !acl->empty() && calls.set_searchable_acl(fd, *acl) != 0)
      return io_failure(errno);
    if (auto done = folder_synced(calls, folder, fd); !done) return failure(done.error());
    return made;
  }
  if (fd < 0) return io_failure(errno);
  return Descriptor(calls, fd);
}

IoResult<> keep_old_file(SystemCalls& calls, const FilePlace& place, const struct stat& old,
                         int kept, const std::string& name) {
  // O_PATH needs no read permission on the file itself, only a way to reach it.
  const int fd =
      calls.openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return io_failure(errno);
  Descriptor file(calls, fd);
  struct stat info {};
  if (calls.fstat(fd, info) != 0) return io_failure(errno);
  // The check and the link below use the same descriptor, so what gets linked is the file that was
  // checked, even if the name is given to another file in between.
  if (info.st_dev != old.st_dev || info.st_ino != old.st_ino) return io_failure(ESTALE);
  // A name left by a save that never got further than this.
  if (calls.linkat(fd, kept, name.c_str()) != 0) {
    // The leftover name is removed and the link tried once more; any other error, or a second
    // failure, ends the call.
    if (errno != EEXIST || calls.unlinkat(kept, name.c_str()) != 0 ||
        calls.linkat(fd, kept, name.c_str()) != 0)
      return io_failure(errno);
  }
  if (auto closed = file.close(); !closed) return closed;
  return synced(calls, kept);
}

IoResult<> write_kept_file(SystemCalls& calls, int kept, const std::string& name,
                           std::string_view bytes, const struct stat* like,
                           const std::string* acl) {
  (void)calls.unlinkat(kept, name.c_str());  // one a crash left half written
  // The old name was removed just before, so O_EXCL fails if that removal did not work or the name
  // has come back.
  const int fd = calls.openat(kept, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                              new_file_mode(calls, like));
  if (fd < 0) return io_failure(errno);
  Descriptor file(calls, fd);
  give_owner(calls, fd, like);
  if (auto given = given_acl(calls, fd, acl); !given) return given;
  if (auto written = whole_write(calls, fd, bytes); !written) return written;
  // The content is synced before the folder. A failure on the way leaves the file behind, and the
  // next call with the same name removes it first.
  if (auto done = synced(calls, fd); !done) return done;
  if (auto closed = file.close(); !closed) return closed;
  return synced(calls, kept);
}

// Names are matched by device and inode, without following symbolic links. A folder that cannot be
// opened or listed counts as 0, and an entry that cannot be examined is passed over.
nlink_t kept_links(SystemCalls& calls, const FilePlace& place, const struct stat& info) {
  const std::string name = kept_folder_name(place.name);
  const int fd = calls.openat(place.folder.get(), name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  const Descriptor kept(calls, fd);
  std::vector<std::string> names;
  if (calls.read_directory(fd, names) != 0) return 0;
  nlink_t links = 0;
  for (const std::string& entry : names) {
    struct stat seen {};
    if (calls.fstatat(fd, entry.c_str(), seen, AT_SYMLINK_NOFOLLOW) == 0 &&
        seen.st_dev == info.st_dev && seen.st_ino == info.st_ino)
      ++links;
  }
  return links;
}

void remove_kept_versions(SystemCalls& calls, int kept, std::uint64_t last_to_remove) {
  std::vector<std::string> names;
  if (calls.read_directory(kept, names) != 0) return;
  static constexpr std::string_view kSuffix = ".before";
  for (const std::string& name : names) {
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
    std::uint64_t number = 0;
    const char* const last = name.data() + name.size() - kSuffix.size();
    const auto [end, error] = std::from_chars(name.data(), last, number);
    // The digits must fill everything before the suffix: "12.before" is 12, while "12x.before",
    // "-1.before" and a number too large for 64 bits are left alone.
    if (error != std::errc() || end != last || number > last_to_remove) continue;
    (void)calls.unlinkat(kept, name.c_str());
  }
}

// A missing file gives nullopt, an empty one an empty string. A symbolic link as the last part of
// the name is refused.
IoResult<std::optional<std::string>> read_whole_file(SystemCalls& calls, int folder,
                                                     const std::string& name) {
  const int fd = calls.openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY, 0);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return io_failure(errno);
  }
  const Descriptor file(calls, fd);
  struct stat info {};
  if (calls.fstat(fd, info) != 0) return io_failure(errno);
  if (!S_ISREG(info.st_mode)) return io_failure(EINVAL);
  std::string bytes;
  // The size only saves reallocations; reading goes on until read gives 0, so a file that grows
  // meanwhile is still taken to its end.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> block(1 << 20);
  for (;;) {
    const long got = calls.read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    if (got == 0) break;
    bytes.append(block.data(), static_cast<std::size_t>(got));
  }
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace zachet::files
