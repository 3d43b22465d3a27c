#include "files/descriptor.h"

#include <utility>

namespace zachet::files {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    calls_ = other.calls_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int Descriptor::close() {
  if (fd_ < 0) return 0;
  return calls_->close(std::exchange(fd_, -1));
}

}  // namespace zachet::files
