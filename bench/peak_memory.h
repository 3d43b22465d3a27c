#pragma once

#include <sys/resource.h>

namespace zachet::bench {

// The process's peak resident memory so far, in bytes.
inline double peak_memory_bytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

}  // namespace zachet::bench
