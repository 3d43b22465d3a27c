#include "cli/parallel_listing.h"

#include <algorithm>
#include <utility>

#include "offset/search_workers.h"

namespace zachet::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long a thread waits before it looks again at what it waits for.
constexpr auto kSlice = std::chrono::milliseconds(5);
// How long the writer waits for a block before it lets the caller look at
// the workers.
constexpr auto kWriterIdle = std::chrono::milliseconds(15);
// Room for the line that fills a block.
constexpr std::size_t kLineRoom = 4096;
// Blocks the writer takes at once.
constexpr std::size_t kBatch = 16;

}  // namespace

// A cache line or more each: they are written all the time.
struct alignas(64) OrderedListing::Worker {
  Worker(const ledger::FirmNames& names, const ListingLines::Names& converted, std::size_t index)
      : lines(names, converted), block{{}, 0, index} {}
  ListingLines lines;
  Block block;
  std::size_t part = 0;
  const std::atomic<bool>* stopping = nullptr;
  Clock::time_point since;  // when the block got its first line
  // While it waits for the writer to make room.
  bool waits = false;
  std::condition_variable room;
};

OrderedListing::OrderedListing(const ledger::FirmNames& names, CheckedOutput& out,
                               offset::SearchCheck progress, Sizes sizes)
    : names_(names), out_(out), progress_(std::move(progress)), sizes_(sizes) {}

OrderedListing::~OrderedListing() = default;

void OrderedListing::start(std::size_t parts, std::size_t workers) {
  workers_.clear();
  if (workers != 0) converted_ = ListingLines::Names::all_of(names_);
  for (std::size_t w = 0; w < workers; ++w) {
    workers_.push_back(std::make_unique<Worker>(names_, *converted_, w));
    workers_.back()->block.bytes.reserve(sizes_.block + kLineRoom);
  }
  parts_.assign(parts, {});
  waiting_.assign(workers, 0);
}

void OrderedListing::begin_part(std::size_t worker, std::size_t part, std::size_t first,
                                const std::atomic<bool>& stopping) {
  Worker& w = *workers_[worker];
  w.part = part;
  w.stopping = &stopping;
  w.lines.number_from(first);
}

void OrderedListing::chain(std::size_t worker, std::span<const ledger::FirmId> path,
                           ledger::amount sum) {
  Worker& w = *workers_[worker];
  if (w.block.chains++ == 0) w.since = Clock::now();
  w.block.bytes += w.lines.next(path, sum);
  if (w.block.bytes.size() >= sizes_.block) hand_over(w, false);
}

// Lines that come slowly go to the writer all the same, as on one thread.
void OrderedListing::poll(std::size_t worker) {
  Worker& w = *workers_[worker];
  if (w.block.chains != 0 && Clock::now() - w.since >= CheckedOutput::kLongestWait)
    hand_over(w, false);
}

void OrderedListing::end_part(std::size_t worker) {
  hand_over(*workers_[worker], true);
}

void OrderedListing::hand_over(Worker& worker, bool complete) {
  const std::size_t index = worker.block.worker;
  const bool lines = worker.block.chains != 0;
  const bool whole = worker.block.bytes.size() >= sizes_.block / 4;
  Block block;
  if (lines && whole) {
    block = std::move(worker.block);
  } else if (lines) {
    // A short block (the end of a part, or lines that came slowly) is
    // copied, so that it does not hold a whole block's memory.
    block = {worker.block.bytes, worker.block.chains, index};
    worker.block.bytes.clear();
    worker.block.chains = 0;
  }
  std::string fresh;
  {
    std::unique_lock<std::mutex> held(lock_);
    Part& part = parts_[worker.part];
    if (lines) {
      const std::size_t size = block.bytes.capacity();
      waiting_[index] += size;
      waiting_total_ += size;
      most_waiting_seen_ = std::max(most_waiting_seen_, waiting_total_);
      part.blocks.push_back(std::move(block));
      if (whole && !spare_.empty()) {
        fresh = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    part.complete = complete;
    if (worker.part == next_part_ && writer_waits_) block_ready_.notify_one();
    while (waiting_[index] > sizes_.most_waiting) {
      worker.waits = true;
      worker.room.wait_for(held, kSlice);
      worker.waits = false;
      if (worker.stopping->load(std::memory_order_relaxed)) throw offset::WorkersStopped{};
    }
  }
  if (!lines || !whole) return;
  if (fresh.capacity() == 0) fresh.reserve(sizes_.block + kLineRoom);
  worker.block = Block{std::move(fresh), 0, index};
}

void OrderedListing::wait_check() {
  write_ready(false);
}

void OrderedListing::write_rest() {
  write_ready(true);
}

void OrderedListing::write_ready(bool until_all) {
  std::vector<Block> batch;
  Clock::time_point idle_since = Clock::now();
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    take_ready(batch);
    if (batch.empty()) {
      if (next_part_ == parts_.size()) return;
      if (!until_all && Clock::now() - idle_since >= kWriterIdle) return;
      writer_waits_ = true;
      block_ready_.wait_for(held, kSlice);
      writer_waits_ = false;
    } else {
      held.unlock();
      bool written = true;
      for (const Block& block : batch) {
        written = written && out_.write_block(block.bytes);
        chains_written_ += block.chains;
      }
      held.lock();
      give_back(batch);
      if (!written) throw OutputFailed{};
      idle_since = Clock::now();
    }
    held.unlock();
    if (progress_) progress_(chains_written_);
    held.lock();
  }
}

// The blocks that can go now, in order, the parts they end skipped.
void OrderedListing::take_ready(std::vector<Block>& batch) {
  batch.clear();
  while (next_part_ < parts_.size() && batch.size() < kBatch) {
    Part& part = parts_[next_part_];
    if (part.written < part.blocks.size()) {
      batch.push_back(std::move(part.blocks[part.written++]));
    } else if (part.complete) {
      std::vector<Block>().swap(part.blocks);
      ++next_part_;
    } else {
      break;
    }
  }
}

// Written blocks: their makers have room again, and whole buffers are kept.
void OrderedListing::give_back(std::vector<Block>& batch) {
  for (Block& block : batch) {
    const std::size_t size = block.bytes.capacity();
    waiting_[block.worker] -= size;
    waiting_total_ -= size;
    Worker& maker = *workers_[block.worker];
    if (maker.waits && waiting_[block.worker] <= sizes_.most_waiting) maker.room.notify_one();
    if (size >= sizes_.block) {
      block.bytes.clear();
      spare_.push_back(std::move(block.bytes));
    }
  }
}

std::size_t OrderedListing::most_waiting_seen() const {
  const std::lock_guard<std::mutex> held(lock_);
  return most_waiting_seen_;
}

}  // namespace zachet::cli
