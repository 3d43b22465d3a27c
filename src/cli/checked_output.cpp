/*
 * Collects output in a string and writes it to a descriptor in large blocks, remembering the first
 * error. Callers append to text() and call maybe_flush() now and then; finish() writes the rest,
 * closes the descriptor and gives the error. After a failure write_all writes nothing more, so a
 * producer may go on appending without harm to the result. The functions at the end turn that
 * error into a message and an exit status.
 */
#include "cli/checked_output.h"

#include <sysexits.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/exit_status.h"
#include "base/stop_flags.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {
constexpr std::size_t kBlock = 1 << 20;
}  // namespace

CheckedOutput::CheckedOutput(files::SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
  // The margin lets the append that crosses the block size go up to 4096 bytes over it without a
  // reallocation.
  buffer_.reserve(kBlock + 4096);
}

bool CheckedOutput::maybe_flush() {
  if (buffer_.size() >= kBlock) write_out();
  return error_ == 0;
}

bool CheckedOutput::write_block(std::string_view block) {
  // The collected text was made earlier, so it goes out first.
  write_out();
  write_all(block);
  return error_ == 0;
}

bool CheckedOutput::write_if_waiting(std::chrono::steady_clock::time_point now) {
  if (buffer_.empty()) {
    waiting_since_.reset();
  } else if (!waiting_since_) {
    // The wait is counted from the first call that sees the text, not from when it was appended:
    // seen at 0 ms, it is written by a call at 50 ms or later.
    waiting_since_ = now;
  } else if (now - *waiting_since_ >= kLongestWait) {
    write_out();
  }
  return error_ == 0;
}

int CheckedOutput::finish() {
  // A second call finds the descriptor already given up and returns the same error, without
  // closing twice.
  if (fd_ < 0) return error_;
  write_out();
  // EINTR: the descriptor is closed all the same and nothing is lost.
  if (calls_.close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_;
}

void CheckedOutput::write_out() {
  write_all(buffer_);
  buffer_.clear();
  waiting_since_.reset();
}

void CheckedOutput::write_all(std::string_view text) {
  std::size_t done = 0;
  while (error_ == 0 && done < text.size()) {
    const long written = calls_.write(fd_, text.data() + done, text.size() - done);
    if (written > 0) {
      // A write may take just part of the text; the next round goes on from there.
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && (errno != EINTR || termination_signal() != 0)) {
      // Interrupted by a signal that is to end the run: no waiting on for
      // a reader that may never come.
      error_ = errno;
    } else if (written == 0) {
      error_ = EIO;  // no progress and no reason: stop rather than spin
    }
  }
}

int output_status(int error, std::FILE* errors) {
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(errors, "zachet: standard output: %s\n", std::strerror(error));
  return EX_IOERR;
}

int output_status_after_save(int error, std::string_view saved_file, std::FILE* errors) {
  if (error == 0) return exit_status::kDone;
  std::fprintf(errors, "zachet: standard output: %s\n", std::strerror(error));
  return saved_without_report(saved_file, errors);
}

int saved_without_report(std::string_view saved_file, std::FILE* errors) {
  const std::string line =
      "zachet: " + text::shown_file_name(saved_file) + " was written; only its report is lost\n";
  std::fwrite(line.data(), 1, line.size(), errors);
  return exit_status::kSavedWithoutReport;
}

}  // namespace zachet::cli
