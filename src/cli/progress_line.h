#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/progress_pace.h"
#include "files/file_layer.h"
#include "files/system_calls.h"

namespace zachet::cli {

// The number of chains found so far, on standard error, for someone who
// waits at a terminal for a long listing going to a file or a pipe. One
// line, written over in place and erased before anything else is written
// after it; shown only when `errors` is a terminal and the output `out` is
// not (a listing on the screen shows its own progress).
class ProgressLine {
 public:
  // The search starts now; `counted` says what the number counts.
  ProgressLine(files::SystemCalls& calls, int out, std::FILE* errors, MonotonicClock clock,
               const char* counted = "chains found so far");
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // For work whose report comes after it (clear, check, import): shown
  // whenever `errors` is a terminal, as steps of the work with
  // step() and count().
  ProgressLine(files::SystemCalls& calls, std::FILE* errors, MonotonicClock clock);

  // Writes `found` when it is time to.
  void update(std::size_t found);
  // A new step of the work: `text` (after "zachet: ") and how far it has
  // got, shown at once past the first half second, or also before it when
  // the step will be long.
  void step(std::string text, std::string_view progress = {}, bool long_ahead = false);
  // How far the step has got: its text and `progress` after it, when it is
  // time to, after `before` when given.
  void count(std::string_view progress, const std::function<void()>& before = {});
  // Takes the line off the terminal, if it was shown.
  void erase() noexcept;

 private:
  void write(std::string_view progress);

  std::FILE* errors_;
  const char* counted_;
  bool wanted_;
  ProgressPace pace_;
  bool shown_ = false;
  std::string step_;
};

// "N%" of `total` bytes, or "N MB" when the total is not known (0).
std::string share_read(std::uint64_t done, std::uint64_t total);

// While it lives, every read of `files` counts towards `line`'s step: the
// share of `total` bytes read so far (share_read). `before_count`, when
// given, runs before each time the line is shown (to write out what it
// would otherwise cut into).
class ReadProgress {
 public:
  ReadProgress(files::FileLayer& files, ProgressLine& line, std::uint64_t total,
               std::function<void()> before_count = {});
  ~ReadProgress() { files_.watch_reads({}); }
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;

 private:
  files::FileLayer& files_;
};

// The size of the regular file at `path`, 0 when it is none or is not there.
std::uint64_t file_size(files::SystemCalls& calls, const char* path);

}  // namespace zachet::cli
