#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/checked_output.h"
#include "cli/listing_lines.h"
#include "ledger/firm_names.h"
#include "offset/chain_search.h"
#include "offset/listing_sink.h"

namespace zachet::cli {

// The listing's lines written to `out`. Alone, each line as the walk meets
// it. Made in parts on several threads, each thread's lines go into blocks
// of its own, and the calling thread writes the blocks in the listing's
// order as they come, so the output is the one-thread listing byte for
// byte. A thread that has more than `most_waiting` bytes made and not yet
// written is told to wait for the writer: memory stays bounded however far
// the threads could run ahead.
class OrderedWriter : public offset::ListingSink {
 public:
  struct Sizes {
    std::size_t block = std::size_t{1} << 20;         // handed to the writer when full
    std::size_t most_waiting = std::size_t{4} << 20;  // per thread
    // Subtrees of the split: a thread can run ahead of the writer by a few
    // blocks only, so parts much larger than that would be made one at a
    // time.
    std::size_t subtrees = 16384;
  };
  // `progress` is called on the calling thread with the chains found alone,
  // or written. A failed write throws OutputFailed; `out` keeps its error.
  OrderedWriter(const ledger::FirmNames& names, CheckedOutput& out, offset::SearchCheck progress,
                Sizes sizes);
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;
  ~OrderedWriter() override;

  std::size_t subtrees_wanted() const override { return sizes_.subtrees; }
  offset::ChainSink& alone() override;
  void start(std::size_t parts, std::size_t workers) override;
  offset::ChainSink& worker(std::size_t index) override;
  // Writes each block once those before it are written, until all are or
  // none has come for a while.
  void check() override;
  // Writes what is left.
  void finish() override;

  // The most bytes made and not yet written at any one time.
  std::size_t most_waiting_seen() const;

 private:
  struct Block {
    std::string bytes;
    std::size_t chains = 0;
    std::size_t worker = 0;
  };
  struct Part {
    std::vector<Block> blocks;
    std::size_t written = 0;  // of the blocks
    bool complete = false;
  };
  class Alone;
  struct Worker;

  bool hand_over(Worker& worker, bool complete);
  bool has_room(std::size_t worker) const;  // under lock_
  void write_ready(bool until_all);
  void take_ready(std::vector<Block>& batch);  // under lock_
  void give_back(std::vector<Block>& batch);   // under lock_

  const ledger::FirmNames& names_;
  CheckedOutput& out_;
  offset::SearchCheck progress_;
  Sizes sizes_;
  std::unique_ptr<Alone> alone_;
  std::optional<ListingLines::Names> converted_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::size_t chains_written_ = 0;

  mutable std::mutex lock_;
  std::condition_variable block_ready_;
  bool writer_waits_ = false;
  std::vector<Part> parts_;
  std::vector<std::size_t> waiting_;  // each thread's bytes not yet written
  std::vector<std::string> spare_;    // written blocks' buffers, kept for reuse
  std::size_t next_part_ = 0;         // the first part not yet written
  std::size_t waiting_total_ = 0;
  std::size_t most_waiting_seen_ = 0;
};

}  // namespace zachet::cli
