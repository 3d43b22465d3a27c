#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace zachet::offset {

// What a worker throws to end early once it sees the workers stopping.
struct WorkersStopped {};

// Runs work(worker, stopping) on `threads` threads (workers 0..threads-1)
// while the calling thread waits, calling wait_check() as they start and
// between waits of about 15 ms. The workers start with the asynchronous signals blocked, so
// that only the calling thread takes them. A worker should look at
// `stopping` often and throw WorkersStopped once it is set. An exception
// from wait_check() or from a worker sets `stopping`; once every worker has
// ended, the first one is rethrown, wait_check()'s before any worker's.
// Returns false, having run nothing, when no thread could be started; fewer
// threads than asked may run.
using WorkerBody = std::function<void(std::size_t worker, const std::atomic<bool>& stopping)>;
bool run_workers(std::size_t threads, const WorkerBody& work,
                 const std::function<void()>& wait_check);

}  // namespace zachet::offset
