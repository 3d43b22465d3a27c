#pragma once

#include <atomic>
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
#include "offset/parallel_listing.h"

namespace zachet::cli {

// The listing's parts made into lines on the workers, each into blocks of
// its own, and written by the calling thread in the listing's order as the
// blocks come, so the output is the one-thread listing byte for byte. A
// worker that has more than `most_waiting` bytes made and not yet written
// waits for the writer: memory stays bounded however far the workers could
// run ahead.
class OrderedListing : public offset::ListingParts {
 public:
  struct Sizes {
    std::size_t block = std::size_t{1} << 20;         // handed to the writer when full
    std::size_t most_waiting = std::size_t{4} << 20;  // per worker
    // Subtrees of the split: a worker can run ahead of the writer by a few
    // blocks only, so parts much larger than that would be made one at a
    // time.
    std::size_t subtrees = 16384;
  };
  // `progress` is called on the calling thread with the chains written.
  OrderedListing(const ledger::FirmNames& names, CheckedOutput& out, offset::SearchCheck progress,
                 Sizes sizes);
  OrderedListing(const OrderedListing&) = delete;
  OrderedListing& operator=(const OrderedListing&) = delete;
  ~OrderedListing() override;

  std::size_t subtrees_wanted() const override { return sizes_.subtrees; }
  void start(std::size_t parts, std::size_t workers) override;
  void begin_part(std::size_t worker, std::size_t part, std::size_t first,
                  const std::atomic<bool>& stopping) override;
  void chain(std::size_t worker, std::span<const ledger::FirmId> path, ledger::amount sum) override;
  void poll(std::size_t worker) override;
  void end_part(std::size_t worker) override;
  // Writes each block once those before it are written, until all are or
  // none has come for a while; throws OutputFailed once a write fails.
  void wait_check() override;

  // After the workers have ended: writes what is left.
  void write_rest();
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
  struct Worker;

  void hand_over(Worker& worker, bool complete);
  void write_ready(bool until_all);
  void take_ready(std::vector<Block>& batch);  // under lock_
  void give_back(std::vector<Block>& batch);   // under lock_

  const ledger::FirmNames& names_;
  CheckedOutput& out_;
  offset::SearchCheck progress_;
  Sizes sizes_;
  std::optional<ListingLines::Names> converted_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::size_t chains_written_ = 0;

  mutable std::mutex lock_;
  std::condition_variable block_ready_;
  bool writer_waits_ = false;
  std::vector<Part> parts_;
  std::vector<std::size_t> waiting_;  // each worker's bytes not yet written
  std::vector<std::string> spare_;    // written blocks' buffers, kept for reuse
  std::size_t next_part_ = 0;         // the first part not yet written
  std::size_t waiting_total_ = 0;
  std::size_t most_waiting_seen_ = 0;
};

}  // namespace zachet::cli
