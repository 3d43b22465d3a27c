#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace zachet::bench {

// Every core the machine has, as the program takes them.
inline std::int64_t all_threads() {
  return std::max<std::int64_t>(1, std::thread::hardware_concurrency());
}

// A benchmark whose argument is the number of threads, on one thread and
// on every core, timed by the clock: the workers' time is not the caller's.
inline void one_and_all_threads(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1);
  if (all_threads() > 1) b->Arg(all_threads());
  b->UseRealTime();
}

}  // namespace zachet::bench
