#pragma once

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/blocked_signals.h"

namespace zachet::base {

// Parts of a file that the reading thread hands on in file order, worked
// on by a pool of threads as they come, and taken back by the reading
// thread in the same order: the reading stays on one thread (its prompts
// and its errors too) while the parsing runs on every core. `work(part,
// worker)` may run on any worker, `worker` numbering the one that runs it
// (0 up to slots()), so that each may keep its own state from part to part.
// `in_order(part)`, when given, runs on every part in file order once it is
// worked, one part at a time, on a worker that is free (a digest of the
// file, or the merge of what the parts hold, off the reading thread). Where
// no thread can be started, both run on the calling thread at hand_on().
// What either throws comes out of next() in place of its part, and a part
// whose work threw is not put in order.
template <class Part>
class OrderedParts {
 public:
  using Work = std::function<void(Part&, std::size_t worker)>;
  using InOrder = std::function<void(Part&)>;

  OrderedParts(std::size_t threads, Work work, InOrder in_order = {})
      : work_(std::move(work)),
        in_order_(std::move(in_order)),
        slots_(std::max<std::size_t>(threads, 1)),
        most_waiting_(2 * slots_) {
    // As the search's workers: a few allocator arenas serve them all
    // (glibc's default of eight a core reserves 64 MiB of address space each).
    mallopt(M_ARENA_MAX, kMostArenas);
    const AsynchronousSignalsBlocked blocked;
    workers_.reserve(threads);
    for (std::size_t w = 0; w < threads; ++w) {
      try {
        workers_.emplace_back([this, w] { run(w); });
      } catch (const std::system_error&) {
        break;  // the threads started do it all, or the calling thread
      }
    }
  }
  ~OrderedParts() {
    stop();
    for (std::thread& worker : workers_) worker.join();
  }
  OrderedParts(const OrderedParts&) = delete;
  OrderedParts& operator=(const OrderedParts&) = delete;

  // The threads that work (0: the calling thread does).
  std::size_t workers() const { return workers_.size(); }
  // The number of workers' states `work` may be handed: at least 1.
  std::size_t slots() const { return slots_; }

  // A part taken back earlier, to be filled again, or a new one: what its
  // room held stays, so later parts wait for no memory to be mapped.
  std::unique_ptr<Part> spare() {
    if (spares_.empty()) return std::make_unique<Part>();
    std::unique_ptr<Part> part = std::move(spares_.back());
    spares_.pop_back();
    return part;
  }
  void give_back(std::unique_ptr<Part> part) { spares_.push_back(std::move(part)); }

  // The next part in file order.
  void hand_on(std::unique_ptr<Part> part) {
    if (workers_.empty()) {
      Part& own = *part;
      queue_.push_back({std::move(part), true, true, nullptr});
      ++ordered_;
      std::exception_ptr& failure = queue_.back().failure;
      failure = attempt([&] { work_(own, 0); });
      if (!failure && in_order_) failure = attempt([&] { in_order_(own); });
      return;
    }
    {
      const std::lock_guard<std::mutex> held(lock_);
      queue_.push_back({std::move(part), false, !in_order_, nullptr});
      ++unworked_;
    }
    handed_on_.notify_one();
  }

  // The first part handed on and not yet taken back, once it is worked
  // (and in order): it waits for it with `wait`, or when more parts wait
  // than the workers need to keep busy. Null when none waits, or when it
  // is not done and need not be waited for.
  std::unique_ptr<Part> next(bool wait) {
    std::unique_lock<std::mutex> held(lock_);
    if (queue_.empty()) return nullptr;
    const auto done = [&] { return queue_.front().worked && queue_.front().ordered; };
    if (!done() && !wait && queue_.size() <= most_waiting_) return nullptr;
    worked_.wait(held, done);
    std::unique_ptr<Part> part = std::move(queue_.front().part);
    const std::exception_ptr failure = queue_.front().failure;
    queue_.pop_front();
    if (ordered_ > 0) --ordered_;
    if (failure) std::rethrow_exception(failure);
    return part;
  }

  // Nothing handed on but not yet begun is worked on: after an error, no
  // part after it is needed. Only the destructor may follow.
  void stop() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      stopping_ = true;
    }
    handed_on_.notify_all();
    worked_.notify_all();
  }

 private:
  static constexpr int kMostArenas = 8;

  struct Queued {
    std::unique_ptr<Part> part;
    bool worked = false;
    bool ordered = false;        // in_order has run on it, or there is none
    std::exception_ptr failure;  // what work or in_order threw on it
  };

  void run(std::size_t worker) {
    for (;;) {
      Part* part = nullptr;
      {
        std::unique_lock<std::mutex> held(lock_);
        handed_on_.wait(held, [&] { return stopping_ || unworked_ > 0; });
        if (stopping_) return;
        part = queue_[queue_.size() - unworked_].part.get();
        --unworked_;
      }
      const std::exception_ptr failure = attempt([&] { work_(*part, worker); });
      {
        std::unique_lock<std::mutex> held(lock_);
        Queued& queued = queue_[index_of(part)];
        queued.worked = true;
        if (failure) queued.failure = failure;
        take_in_order(held);
      }
      worked_.notify_all();
    }
  }

  // What `step` threw, or null.
  template <class Step>
  static std::exception_ptr attempt(Step&& step) {
    try {
      step();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  std::size_t index_of(const Part* part) const {
    // Few parts wait at a time: a search from the back finds it at once.
    std::size_t i = queue_.size();
    while (queue_[i - 1].part.get() != part) --i;
    return i - 1;
  }

  // Runs in_order over the parts worked on at the front, in order, unless
  // another thread is at it: the one that works the part it waits for
  // takes over.
  void take_in_order(std::unique_lock<std::mutex>& held) {
    if (!in_order_ || ordering_) return;
    ordering_ = true;
    while (!stopping_ && ordered_ < queue_.size() && queue_[ordered_].worked) {
      Queued* queued = &queue_[ordered_];
      if (!queued->failure) {
        Part* const part = queued->part.get();
        held.unlock();
        const std::exception_ptr failure = attempt([&] { in_order_(*part); });
        held.lock();
        queued = &queue_[index_of(part)];
        queued->failure = failure;
      }
      queued->ordered = true;
      ++ordered_;
    }
    ordering_ = false;
  }

  Work work_;
  InOrder in_order_;
  std::size_t slots_;
  std::size_t most_waiting_;
  std::vector<std::unique_ptr<Part>> spares_;  // the calling thread's own

  std::mutex lock_;
  std::condition_variable handed_on_;
  std::condition_variable worked_;
  std::deque<Queued> queue_;  // handed on and not yet taken back, in order
  std::size_t unworked_ = 0;  // of them, those at the back no worker has begun
  std::size_t ordered_ = 0;   // of them, those at the front in_order has run on
  bool ordering_ = false;     // a thread runs in_order
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zachet::base
