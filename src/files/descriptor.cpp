/*
 * Moves and closes an owned descriptor; close() empties the holder before the system call, so even
 * a failed close is not repeated.
 */
#include "files/descriptor.h"

#include <cerrno>
#include <utility>

namespace zachet::files {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    (void)close();
    calls_ = other.calls_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

IoResult<> Descriptor::close() {
  if (fd_ < 0) return {};
  if (calls_->close(std::exchange(fd_, -1)) != 0) return io_failure(errno);
  return {};
}

}  // namespace zachet::files
