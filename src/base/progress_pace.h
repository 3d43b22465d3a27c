#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace zachet {

// What tells the time: steady_clock in the program, a test's own clock in tests.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point steady_now() {
  return std::chrono::steady_clock::now();
}

// When a long computation shows how far it has got: not in its first half
// second, so a quick one shows nothing, then a few times a second.
class ProgressPace {
 public:
  static constexpr std::chrono::milliseconds kFirstShow{500};
  static constexpr std::chrono::milliseconds kShowEvery{250};

  // The computation starts now.
  explicit ProgressPace(MonotonicClock clock)
      : clock_(std::move(clock)), next_show_(clock_() + kFirstShow) {}

  // Whether to show the progress now; once true, not again for kShowEvery.
  bool due() {
    const auto now = clock_();
    if (now < next_show_) return false;
    next_show_ = now + kShowEvery;
    return true;
  }

  // Whether a new step, which says something new, is shown at once: once
  // the first half second is over. Then not again for kShowEvery.
  bool due_for_step() {
    const auto now = clock_();
    if (now < first_show_) return false;
    next_show_ = now + kShowEvery;
    return true;
  }

 private:
  MonotonicClock clock_;
  std::chrono::steady_clock::time_point next_show_;
  std::chrono::steady_clock::time_point first_show_ = next_show_;
};

}  // namespace zachet
