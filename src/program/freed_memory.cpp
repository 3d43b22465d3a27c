#include "program/freed_memory.h"

#include <malloc.h>

namespace zachet::program {

void keep_freed_memory() {
  // A block above this is still mapped on its own: a ledger of millions of
  // debts whose tables would otherwise stay in the heap after it is freed.
  constexpr int kMappedFrom = 256 << 20;
  constexpr int kTrimAbove = 1 << 30;
  // Only advice: where it is refused, memory is given back as before.
  (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  (void)mallopt(M_TRIM_THRESHOLD, kTrimAbove);
}

}  // namespace zachet::program
