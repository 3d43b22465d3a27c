#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "base/stop_flags.h"
#include "files/descriptor.h"
#include "files/io_result.h"
#include "files/system_calls.h"

namespace zachet::files {

struct FilePlace;

// What went wrong with the device, as far as the prompt tells it apart.
enum class DeviceError {
  write_protected,
  not_ready,
  data_error,
  write_fault,  // a character device's
  read_fault,   // a character device's
  general_failure,
};

// A device-level failure of a file operation, as the prompt describes it.
struct DeviceFailure {
  enum class Kind { disk, device } kind = Kind::disk;
  bool writing = false;
  DeviceError error = DeviceError::general_failure;
  char drive = 'C';
  std::string device_name;  // for Kind::device
};

enum class DeviceAnswer { retry, cancel, ignore };

// Asks the user what to do about a device failure.
class DevicePrompt {
 public:
  virtual ~DevicePrompt() = default;
  virtual DeviceAnswer ask(const DeviceFailure& failure) = 0;
};

// An open file, closed when it goes, and what the prompt needs to name it.
struct OpenFile {
  Descriptor descriptor;
  bool character_device = false;
  std::string device_name;
};

// True for errors that mean the device itself failed (the prompt's domain);
// a missing file, a refused permission or a full disk are plain failures.
bool is_device_error(int error);

// How a failure of `error` on this file is put to the user.
DeviceFailure describe_failure(int error, bool writing, const OpenFile& file);

// The device's name as the prompt shows it: the base name of the resolved
// path, up to its first blank, at most 8 characters.
std::string device_name_of(const std::string& resolved_path);

// Every file operation of the program goes through here. A device-level
// failure asks the prompt (when there is one): retry repeats the operation,
// cancel fails it, ignore reports it as ignored and leaves the decision of
// what that means to the caller.
class FileLayer {
 public:
  FileLayer(SystemCalls& calls, DevicePrompt* prompt) : calls_(calls), prompt_(prompt) {}

  SystemCalls& calls() { return calls_; }

  // Runs `operation` (returning a negative value and errno on failure) under
  // the prompt's rules. An interrupted call is started again, but only a save
  // writes and runs to its end: any other call first stops the run if the
  // break key or a termination signal interrupted it (base/stop_flags.h).
  template <class Operation>
  IoResult<> attempt(bool writing, const OpenFile& file, Operation&& operation) {
    for (;;) {
      if (operation() >= 0) return {};
      const int error = errno;
      if (error == EINTR) {
        if (!writing) stop_if_requested();
        continue;
      }
      if (prompt_ == nullptr || !is_device_error(error)) return io_failure(error);
      switch (prompt_->ask(describe_failure(error, writing, file))) {
        case DeviceAnswer::retry:
          continue;
        case DeviceAnswer::cancel:
          return io_failure(error);
        case DeviceAnswer::ignore:
          return io_failure(error, true);
      }
    }
  }

  // Opens an existing file for reading without blocking on a FIFO or a
  // device that is not ready; a terminal is refused. The file says whether
  // it is a character device, and its name.
  IoResult<OpenFile> open_read(const char* path);
  // The same for the file at `place`, opened relative to its folder.
  IoResult<OpenFile> open_read(const FilePlace& place);
  // Reads up to `size` bytes: how many, 0 at the end of the file. A stop
  // asked for ends the run before the read, so a long read of a huge file
  // can be stopped.
  IoResult<std::size_t> read(const OpenFile& file, char* buffer, std::size_t size);

  // While set, told the size of every read that succeeds: a long load's
  // progress line. Empty to stop.
  using ReadWatch = std::function<void(std::size_t)>;
  void watch_reads(ReadWatch watch) { read_watch_ = std::move(watch); }

 private:
  // Opens with `open` (returning the descriptor) once the kind of file is known.
  template <class Open>
  IoResult<OpenFile> open_known(OpenFile file, Open&& open) {
    int fd = -1;
    const IoResult<> opened = attempt(false, file, [&] {
      fd = open();
      return fd;
    });
    if (!opened) return failure(opened.error());
    file.descriptor = Descriptor(calls_, fd);
    if (!file.character_device) return file;
    // A terminal's reads take the user's keys or wait for ever: no file.
    if (calls_.is_terminal(fd)) return io_failure(ENOTSUP);
    calls_.set_blocking(fd);
    return file;
  }

  SystemCalls& calls_;
  DevicePrompt* prompt_;
  ReadWatch read_watch_;
};

}  // namespace zachet::files
