#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "ledger/debt.h"
#include "ledger/firm_names.h"

namespace zachet::offset {

// What one thread of a listing hands its chains to, part by part; used by
// that thread alone.
class ChainSink {
 public:
  virtual ~ChainSink() = default;

  // The chains that follow, up to end_part, are part `part` of the listing
  // (parts from 0, in the listing's order), the first of them numbered
  // `first` in the whole listing (from 1).
  virtual void begin_part(std::size_t part, std::size_t first) = 0;
  // A chain: its firms from the starting debtor to the firm that owes
  // nothing, and its sum. False when the sink holds as much as it may: the
  // thread waits for room (wait_for_room) before it goes on.
  virtual bool chain(std::span<const ledger::FirmId> path, ledger::amount sum) = 0;
  // Every few thousand steps of the walk, with the chains this thread has
  // met in its current part. False as for chain().
  virtual bool poll(std::size_t chains) = 0;
  // The part has all its chains. False as for chain().
  virtual bool end_part() = 0;
  // Waits at most `slice` for room; true once there is.
  virtual bool wait_for_room(std::chrono::milliseconds slice) = 0;
};

// Where a listing goes. On one thread it is one part, made on the calling
// thread; on several, it is cut into parts, each made by one worker from
// its first chain to its last, several at once, while the calling thread
// hands on what they have made, in order.
class ListingSink {
 public:
  virtual ~ListingSink() = default;

  // How many subtrees the split is to cut the tree into, as far as it can:
  // enough for every worker to find another part while the largest run.
  virtual std::size_t subtrees_wanted() const = 0;
  // The sink of the calling thread, when it makes the listing alone: it
  // never asks to wait, as nothing else would make room.
  virtual ChainSink& alone() = 0;
  // Before any worker starts: the listing is `parts` parts, made by
  // `workers` workers, each with the sink worker(index).
  virtual void start(std::size_t parts, std::size_t workers) = 0;
  virtual ChainSink& worker(std::size_t index) = 0;
  // On the calling thread, now and then while the workers run: a throw
  // ends them all and is passed on.
  virtual void check() = 0;
  // On the calling thread, once every worker has ended with its parts made.
  virtual void finish() = 0;
};

}  // namespace zachet::offset
