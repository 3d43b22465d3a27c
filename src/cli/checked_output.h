#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "files/system_calls.h"

namespace zachet::cli {

// Thrown to end a producer whose output has failed; the output keeps the
// error for finish().
struct OutputFailed {};

// Text for a file descriptor, collected and written in large blocks with
// every write checked: a full disk must not pass for a finished listing.
class CheckedOutput {
 public:
  CheckedOutput(files::SystemCalls& calls, int fd);
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Append here.
  std::string& text() { return buffer_; }
  // Writes the text once there is a block of it; false once a write has
  // failed, the reader's going included.
  bool maybe_flush();
  // Writes the text collected so far, then `block`, without copying it.
  // False once a write has failed.
  bool write_block(std::string_view block);
  // For a producer that may be slow, called now and then: writes the text
  // once a call has seen it wait kLongestWait, so that a reader sees each
  // line soon after it is made. False once a write has failed.
  bool write_if_waiting(std::chrono::steady_clock::time_point now);
  static constexpr std::chrono::milliseconds kLongestWait{50};
  // Writes the rest and closes the descriptor. The errno of the first
  // failure, or 0.
  int finish();

 private:
  void write_out();
  void write_all(std::string_view text);

  files::SystemCalls& calls_;
  int fd_;
  std::string buffer_;
  int error_ = 0;
  // When a call of write_if_waiting first saw the text that is waiting.
  std::optional<std::chrono::steady_clock::time_point> waiting_since_;
};

// The exit status for how standard output ended: 0 when written, or when its
// reader has gone (a closed pipe is how `| head` ends a listing, no fault).
// Otherwise one line on `errors` with the system's reason, and EX_IOERR.
int output_status(int error, std::FILE* errors);

// The same after `saved_file` was written: any failure, the reader's going
// included, is said in two lines, the second that the file was written,
// and gives kSavedWithoutReport, so that a script does not post again.
int output_status_after_save(int error, std::string_view saved_file, std::FILE* errors);
// The second line alone, and kSavedWithoutReport.
int saved_without_report(std::string_view saved_file, std::FILE* errors);

}  // namespace zachet::cli
