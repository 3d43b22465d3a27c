/*
 * Splits paths at their last slash; locate_file() resolves links first, so that the folder it
 * opens and the name it keeps come from the same resolved path.
 */
#include "files/file_place.h"

#include <fcntl.h>

namespace zachet::files {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the slash is at 0, where substr(0, 0) would give an empty path instead of the root.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

IoResult<FilePlace> locate_file(FileLayer& files, const char* path) {
  SystemCalls& calls = files.calls();
  FilePlace place;
  place.path = path;
  place.resolved = path;
  struct stat info {};
  if (calls.fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW) == 0) {
    std::string resolved;
    if (calls.real_path(path, resolved)) {
      // A link to nothing passes the look above, which does not follow it, and gets ENOENT here;
      // `resolved` then keeps the path as given, so the link's own name is used.
      place.resolved = resolved;
    } else if (errno != ENOENT) {
      return io_failure(errno);
    }
  } else if (errno != ENOENT) {
    return io_failure(errno);
  }
  place.name = base_name_of(place.resolved);

  const std::string folder = directory_of(place.resolved);
  int fd = -1;
  const OpenFile none;
  IoResult<> opened = files.attempt(false, none, [&] {
    fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
    return fd;
  });
  // A folder the user may search but not list still takes every step.
  if (!opened && opened.error().number == EACCES) {
    opened = files.attempt(false, none, [&] {
      fd = calls.open(folder.c_str(), O_PATH | O_DIRECTORY, 0);
      return fd;
    });
  }
  if (!opened) return failure(opened.error());
  place.folder = Descriptor(calls, fd);
  return place;
}

}  // namespace zachet::files
