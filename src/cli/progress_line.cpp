#include "cli/progress_line.h"

#include <string>
#include <utility>

#include "program/signal_handlers.h"

namespace zachet::cli {

namespace {

// Back to the line's start and clear to its end: the one terminal control used.
constexpr char kErase[] = "\r\x1B[K";

}  // namespace

ProgressLine::ProgressLine(files::SystemCalls& calls, int out, std::FILE* errors,
                           MonotonicClock clock, const char* counted)
    : errors_(errors),
      counted_(counted),
      wanted_(calls.is_terminal(fileno(errors)) && !calls.is_terminal(out)),
      pace_(std::move(clock)) {}

void ProgressLine::update(std::size_t found) {
  if (!wanted_ || !pace_.due()) return;
  // The count only grows, so each line covers the one before it.
  std::string line = "\rzachet: ";
  line += counted_;
  line += ": ";
  line += std::to_string(found);
  // Noted first, so that a signal now erases whatever part of it is out.
  program::note_progress_line(fileno(errors_));
  std::fputs(line.c_str(), errors_);
  std::fflush(errors_);
  shown_ = true;
}

void ProgressLine::erase() noexcept {
  if (!shown_) return;
  shown_ = false;
  std::fputs(kErase, errors_);
  std::fflush(errors_);
  program::note_progress_line(-1);
}

}  // namespace zachet::cli
