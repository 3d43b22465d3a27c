#include "cli/progress_line.h"

#include <fcntl.h>
#include <sys/stat.h>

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

ProgressLine::ProgressLine(files::SystemCalls& calls, std::FILE* errors, MonotonicClock clock)
    : errors_(errors),
      counted_(""),
      wanted_(calls.is_terminal(fileno(errors))),
      pace_(std::move(clock)) {}

void ProgressLine::step(std::string text, std::string_view progress, bool long_ahead) {
  step_ = std::move(text);
  if (!wanted_) return;
  if (pace_.due_for_step() || long_ahead) write(progress);
}

void ProgressLine::count(std::string_view progress, const std::function<void()>& before) {
  if (!wanted_ || !pace_.due()) return;
  if (before) before();
  write(progress);
}

void ProgressLine::write(std::string_view progress) {
  // A step's text may be shorter than the one before: the rest is cleared.
  std::string line = "\rzachet: " + step_;
  if (!progress.empty()) {
    line += ": ";
    line += progress;
  }
  line += "\x1B[K";
  program::note_progress_line(fileno(errors_));
  std::fputs(line.c_str(), errors_);
  std::fflush(errors_);
  shown_ = true;
}

std::string share_read(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return std::to_string(done >> 20) + " MB";
  // A file that grew while it is read stays at 100%.
  const std::uint64_t percent = done >= total ? 100 : done * 100 / total;
  return std::to_string(percent) + "%";
}

ReadProgress::ReadProgress(files::FileLayer& files, ProgressLine& line, std::uint64_t total,
                           std::function<void()> before_count)
    : files_(files) {
  files_.watch_reads([&line, total, before = std::move(before_count),
                      done = std::uint64_t{0}](std::size_t got) mutable {
    done += got;
    line.count(share_read(done, total), before);
  });
}

std::uint64_t file_size(files::SystemCalls& calls, const char* path) {
  struct stat info {};
  if (calls.fstatat(AT_FDCWD, path, info, 0) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void ProgressLine::erase() noexcept {
  if (!shown_) return;
  shown_ = false;
  std::fputs(kErase, errors_);
  std::fflush(errors_);
  program::note_progress_line(-1);
}

}  // namespace zachet::cli
