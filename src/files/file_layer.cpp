/*
 * Sorts errors into those the prompt asks about and plain failures, and opens and reads files
 * under the rules of attempt(). Both open_read() overloads look at the file before opening it, so
 * that a failure of the open itself already carries the device name that describe_failure() passes
 * on. read() then works on the opened file and reports its progress to the watch, if one is set.
 */
#include "files/file_layer.h"

#include <fcntl.h>

#include "files/file_place.h"

namespace zachet::files {

bool is_device_error(int error) {
  switch (error) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EROFS:
    case ENOMEDIUM:
      return true;
    default:
      return false;
  }
}

DeviceFailure describe_failure(int error, bool writing, const OpenFile& file) {
  DeviceFailure failure;
  failure.writing = writing;
  if (file.character_device) {
    failure.kind = DeviceFailure::Kind::device;
    failure.device_name = file.device_name;
    // Only EIO is told apart by direction: a failed write gives write_fault and a failed read
    // read_fault, while ENXIO on the same device gives general_failure.
    failure.error = error != EIO ? DeviceError::general_failure
                    : writing    ? DeviceError::write_fault
                                 : DeviceError::read_fault;
    return failure;
  }
  failure.kind = DeviceFailure::Kind::disk;
  switch (error) {
    case EROFS:
      failure.error = DeviceError::write_protected;
      break;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      failure.error = DeviceError::not_ready;
      break;
    case EIO:
      failure.error = DeviceError::data_error;
      break;
    default:
      failure.error = DeviceError::general_failure;
  }
  return failure;
}

std::string device_name_of(const std::string& resolved_path) {
  const std::size_t slash = resolved_path.rfind('/');
  std::string name = slash == std::string::npos ? resolved_path : resolved_path.substr(slash + 1);
  // Without a blank, find() gives npos and the whole name stays; "/dev/longdevice0" ends up as
  // "longdevi".
  name = name.substr(0, name.find(' '));
  return name.substr(0, 8);
}

IoResult<OpenFile> FileLayer::open_read(const char* path) {
  OpenFile file;
  struct stat info {};
  // A failed look is not returned here: the open is still tried, and its own error is what the
  // caller gets.
  const bool known = calls_.stat(path, info) == 0;
  // Opening a socket fails like a device that is not there; it is no device.
  if (known && S_ISSOCK(info.st_mode)) return io_failure(ENXIO);
  if (known && S_ISCHR(info.st_mode)) {
    file.character_device = true;
    std::string resolved;
    file.device_name = device_name_of(calls_.real_path(path, resolved) ? resolved : path);
  }
  return open_known(std::move(file),
                    [&] { return calls_.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0); });
}

IoResult<OpenFile> FileLayer::open_read(const FilePlace& place) {
  OpenFile file;
  const int folder = place.folder.get();
  struct stat info {};
  const bool known = calls_.fstatat(folder, place.name.c_str(), info, 0) == 0;
  if (known && S_ISSOCK(info.st_mode)) return io_failure(ENXIO);
  if (known && S_ISCHR(info.st_mode)) {
    file.character_device = true;
    file.device_name = device_name_of(place.resolved);
  }
  return open_known(std::move(file), [&] {
    return calls_.openat(folder, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  });
}

IoResult<std::size_t> FileLayer::read(const OpenFile& file, char* buffer, std::size_t size) {
  stop_if_requested();
  long count = 0;
  const IoResult<> done = attempt(false, file, [&] {
    count = calls_.read(file.descriptor.get(), buffer, size);
    return count;
  });
  if (!done) return failure(done.error());
  // Reached only after a successful read, so the count is not negative; at the end of the file the
  // watch is told 0.
  if (read_watch_) read_watch_(static_cast<std::size_t>(count));
  return static_cast<std::size_t>(count);
}

}  // namespace zachet::files
