#pragma once

#include <cstddef>
#include <cstdio>

#include "base/progress_pace.h"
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

  // Writes `found` when it is time to.
  void update(std::size_t found);
  // Takes the line off the terminal, if it was shown.
  void erase() noexcept;

 private:
  std::FILE* errors_;
  const char* counted_;
  bool wanted_;
  ProgressPace pace_;
  bool shown_ = false;
};

}  // namespace zachet::cli
