#pragma once

#include <cerrno>
#include <string>

#include "base/stop_flags.h"
#include "files/descriptor.h"
#include "files/system_calls.h"

namespace zachet::files {

struct FilePlace;

// A device-level failure of a file operation, as the prompt describes it.
struct DeviceFailure {
  enum class Kind { disk, device } kind = Kind::disk;
  bool writing = false;
  int code = 12;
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

enum class IoOutcome {
  ok,
  failed,   // the operation failed, or the user cancelled it
  ignored,  // the user chose to go on as if it had succeeded
};

struct IoStatus {
  IoOutcome outcome = IoOutcome::ok;
  int error = 0;
  bool ok() const { return outcome == IoOutcome::ok; }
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
  IoStatus attempt(bool writing, const OpenFile& file, Operation&& operation) {
    for (;;) {
      if (operation() >= 0) return {};
      const int error = errno;
      if (error == EINTR) {
        if (!writing) stop_if_requested();
        continue;
      }
      if (prompt_ == nullptr || !is_device_error(error)) return {IoOutcome::failed, error};
      switch (prompt_->ask(describe_failure(error, writing, file))) {
        case DeviceAnswer::retry:
          continue;
        case DeviceAnswer::cancel:
          return {IoOutcome::failed, error};
        case DeviceAnswer::ignore:
          return {IoOutcome::ignored, error};
      }
    }
  }

  // Opens an existing file for reading without blocking on a FIFO or a
  // device that is not ready; a terminal is refused.
  // `file.character_device` and its name are filled in.
  IoStatus open_read(const char* path, OpenFile& file);
  // The same for the file at `place`, opened relative to its folder.
  IoStatus open_read(const FilePlace& place, OpenFile& file);
  // Reads up to `size` bytes; `got` is 0 at the end of the file. A stop
  // asked for ends the run before the read, so a long read of a huge file
  // can be stopped.
  IoStatus read(const OpenFile& file, char* buffer, std::size_t size, std::size_t& got);

 private:
  // Opens with `open` (returning the descriptor) once the kind of file is known.
  template <class Open>
  IoStatus open_known(OpenFile& file, Open&& open) {
    int fd = -1;
    const IoStatus status = attempt(false, file, [&] {
      fd = open();
      return fd;
    });
    if (!status.ok()) return status;
    file.descriptor = Descriptor(calls_, fd);
    if (!file.character_device) return status;
    // A terminal's reads take the user's keys or wait for ever: no file.
    if (calls_.is_terminal(fd)) {
      file = OpenFile{};
      return {IoOutcome::failed, ENOTSUP};
    }
    calls_.set_blocking(fd);
    return status;
  }

  SystemCalls& calls_;
  DevicePrompt* prompt_;
};

}  // namespace zachet::files
