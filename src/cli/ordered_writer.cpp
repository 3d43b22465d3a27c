#include "cli/ordered_writer.h"

#include <algorithm>
#include <utility>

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

// The calling thread, when it makes the listing alone: each line goes to
// the output as it is made, so nothing but the path is kept.
class OrderedWriter::Alone : public offset::ChainSink {
 public:
  Alone(const ledger::FirmNames& names, CheckedOutput& out, const offset::SearchCheck& progress)
      : lines_(names), out_(out), progress_(progress) {}

  void begin_part(std::size_t, std::size_t first) override { lines_.number_from(first); }
  bool chain(std::span<const ledger::FirmId> path, ledger::amount sum) override {
    out_.text() += lines_.next(path, sum);
    if (!out_.maybe_flush()) throw OutputFailed{};  // a reader that has gone ends the walk
    return true;
  }
  // Between chains that come slowly, what is found is written all the same.
  bool poll(std::size_t chains) override {
    if (progress_) progress_(chains);
    if (!out_.write_if_waiting(Clock::now())) throw OutputFailed{};
    return true;
  }
  bool end_part() override { return true; }
  bool wait_for_room(std::chrono::milliseconds) override { return true; }

 private:
  ListingLines lines_;
  CheckedOutput& out_;
  const offset::SearchCheck& progress_;
};

// A cache line or more each: they are written all the time.
struct alignas(64) OrderedWriter::Worker : offset::ChainSink {
  Worker(OrderedWriter& to, const ListingLines::Names& converted, std::size_t index)
      : writer(to), lines(to.names_, converted), block{{}, 0, index} {}

  void begin_part(std::size_t part_index, std::size_t first) override {
    part = part_index;
    lines.number_from(first);
  }
  bool chain(std::span<const ledger::FirmId> path, ledger::amount sum) override {
    if (block.chains++ == 0) since = Clock::now();
    block.bytes += lines.next(path, sum);
    return block.bytes.size() < writer.sizes_.block || writer.hand_over(*this, false);
  }
  // Lines that come slowly go to the writer all the same, as on one thread.
  bool poll(std::size_t) override {
    return block.chains == 0 || Clock::now() - since < CheckedOutput::kLongestWait ||
           writer.hand_over(*this, false);
  }
  bool end_part() override { return writer.hand_over(*this, true); }
  bool wait_for_room(std::chrono::milliseconds slice) override {
    std::unique_lock<std::mutex> held(writer.lock_);
    if (writer.has_room(block.worker)) return true;
    waits = true;
    room.wait_for(held, slice);
    waits = false;
    return writer.has_room(block.worker);
  }

  OrderedWriter& writer;
  ListingLines lines;
  Block block;
  std::size_t part = 0;
  Clock::time_point since;  // when the block got its first line
  // While it waits for the writer to make room.
  bool waits = false;
  std::condition_variable room;
};

OrderedWriter::OrderedWriter(const ledger::FirmNames& names, CheckedOutput& out,
                             offset::SearchCheck progress, Sizes sizes)
    : names_(names),
      out_(out),
      progress_(std::move(progress)),
      sizes_(sizes),
      alone_(std::make_unique<Alone>(names_, out_, progress_)) {}

OrderedWriter::~OrderedWriter() = default;

offset::ChainSink& OrderedWriter::alone() {
  return *alone_;
}

void OrderedWriter::start(std::size_t parts, std::size_t workers) {
  workers_.clear();
  if (workers != 0) converted_ = ListingLines::Names::all_of(names_);
  for (std::size_t w = 0; w < workers; ++w) {
    workers_.push_back(std::make_unique<Worker>(*this, *converted_, w));
    workers_.back()->block.bytes.reserve(sizes_.block + kLineRoom);
  }
  parts_.assign(parts, {});
  waiting_.assign(workers, 0);
}

offset::ChainSink& OrderedWriter::worker(std::size_t index) {
  return *workers_[index];
}

bool OrderedWriter::has_room(std::size_t worker) const {
  return waiting_[worker] <= sizes_.most_waiting;
}

// Whether the worker has room left.
bool OrderedWriter::hand_over(Worker& worker, bool complete) {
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
  bool room = true;
  {
    const std::lock_guard<std::mutex> held(lock_);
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
    room = has_room(index);
  }
  if (!lines || !whole) return room;
  if (fresh.capacity() == 0) fresh.reserve(sizes_.block + kLineRoom);
  worker.block = Block{std::move(fresh), 0, index};
  return room;
}

void OrderedWriter::check() {
  write_ready(false);
}

void OrderedWriter::finish() {
  write_ready(true);
}

void OrderedWriter::write_ready(bool until_all) {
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
void OrderedWriter::take_ready(std::vector<Block>& batch) {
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
void OrderedWriter::give_back(std::vector<Block>& batch) {
  for (Block& block : batch) {
    const std::size_t size = block.bytes.capacity();
    waiting_[block.worker] -= size;
    waiting_total_ -= size;
    Worker& maker = *workers_[block.worker];
    if (maker.waits && has_room(block.worker)) maker.room.notify_one();
    if (size >= sizes_.block) {
      block.bytes.clear();
      spare_.push_back(std::move(block.bytes));
    }
  }
}

std::size_t OrderedWriter::most_waiting_seen() const {
  const std::lock_guard<std::mutex> held(lock_);
  return most_waiting_seen_;
}

}  // namespace zachet::cli
