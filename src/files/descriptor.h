#pragma once

#include <utility>

#include "files/io_result.h"
#include "files/system_calls.h"

namespace zachet::files {

// Owns an open descriptor and closes it through the calls it came from, so
// every close passes the same layer as its open, however the owner goes
// (a return, a run-time error, a stop at the prompt). The calls must outlive
// the owner. A close is never retried: the descriptor is gone even when the
// close fails.
class Descriptor {
 public:
  Descriptor() = default;
  // Takes `fd` (a negative one means nothing is held).
  Descriptor(SystemCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept
      : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { (void)close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Closes now; the callers that must know look at the result. Closing
  // what holds nothing succeeds.
  IoResult<> close();

 private:
  SystemCalls* calls_ = nullptr;
  int fd_ = -1;
};

}  // namespace zachet::files
