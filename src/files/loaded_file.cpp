#include "files/loaded_file.h"

#include <fcntl.h>

#include <cerrno>

namespace zachet::files {

namespace {

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Any write changes the change time, which no user can set back.
bool same_content(const struct stat& a, const struct stat& b) {
  return same_inode(a, b) && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

IoResult<LoadedFileState> check_loaded_file(SystemCalls& calls, const LoadedFile& loaded) {
  const FilePlace& place = loaded.place;
  struct stat now {};
  bool gone = false;
  if (calls.fstatat(place.folder.get(), place.name.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return io_failure(errno);
    gone = true;
  }
  // A link swapped in, or a folder on the way, leads elsewhere.
  struct stat led_to {};
  bool leads_nowhere = false;
  if (calls.fstatat(AT_FDCWD, place.path.c_str(), led_to, 0) != 0) {
    if (errno != ENOENT) return io_failure(errno);
    leads_nowhere = true;
  }
  if (gone != leads_nowhere || (!gone && !same_inode(now, led_to))) return LoadedFileState::changed;
  if (gone) return LoadedFileState::missing;
  if (same_content(now, loaded.as_read)) return LoadedFileState::unchanged;
  return LoadedFileState::changed;
}

}  // namespace zachet::files
