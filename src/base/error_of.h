#pragma once

#include <new>
#include <utility>

#include "base/error_numbers.h"
#include "base/result.h"
#include "base/stop.h"

namespace zachet {

// Runs `work`; the run-time error that ends it comes back as a value,
// memory running out as the working-memory error. The break key and the
// signals' stops pass through.
template <class Work>
Result<void> error_of(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const RunTimeError& error) {
    return failure(error);
  } catch (const std::bad_alloc&) {
    return run_time_failure(errors::kWorkingMemory);
  }
  return {};
}

}  // namespace zachet
