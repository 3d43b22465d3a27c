#include "offset/search_workers.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/blocked_signals.h"

namespace zachet::offset {

namespace {

using base::AsynchronousSignalsBlocked;

constexpr auto kWaitSlice = std::chrono::milliseconds(15);

// glibc gives each thread that meets a busy allocator an arena of its own,
// up to eight per core, each reserving 64 MiB of address space: 64 workers
// took 4 GiB, and ran out under an address-space limit. The workers
// allocate seldom (blocks of entries and of lines), so a few arenas serve
// them all.
constexpr int kMostArenas = 8;

}  // namespace

bool run_workers(std::size_t threads, const WorkerBody& work,
                 const std::function<void()>& wait_check) {
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = 0;
  std::atomic<bool> stopping{false};
  std::exception_ptr failure;  // a worker's

  const auto body = [&](std::size_t worker) {
    try {
      work(worker, stopping);
    } catch (const WorkersStopped&) {
    } catch (...) {
      const std::lock_guard<std::mutex> held(lock);
      if (!failure) failure = std::current_exception();
      stopping = true;
    }
    const std::lock_guard<std::mutex> held(lock);
    --running;
    ended.notify_all();
  };

  mallopt(M_ARENA_MAX, kMostArenas);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  {
    const AsynchronousSignalsBlocked blocked;
    for (std::size_t w = 0; w < threads; ++w) {
      {
        const std::lock_guard<std::mutex> held(lock);
        ++running;
      }
      try {
        workers.emplace_back(body, w);
      } catch (...) {
        // No more threads to be had: the ones started do it all.
        const std::lock_guard<std::mutex> held(lock);
        --running;
        break;
      }
    }
  }
  if (workers.empty()) return false;

  std::exception_ptr checked;  // wait_check's
  {
    std::unique_lock<std::mutex> held(lock);
    // The check first: it may be the caller's share of the work.
    bool first = true;
    while (running > 0) {
      if (!first) ended.wait_for(held, kWaitSlice);
      first = false;
      if (running == 0 || stopping) continue;
      held.unlock();
      try {
        wait_check();
      } catch (...) {
        checked = std::current_exception();
        stopping = true;
      }
      held.lock();
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (checked) std::rethrow_exception(checked);
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace zachet::offset
