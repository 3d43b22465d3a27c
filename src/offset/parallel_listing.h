#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>

#include "ledger/debt.h"
#include "ledger/firm_names.h"
#include "offset/chain_search.h"
#include "offset/debt_graph.h"

namespace zachet::offset {

// Where a listing made on several threads goes. The listing is cut into
// parts, in its order: the chains of one subtree of the split, or one chain
// the split met. Each part is made by one worker, from its first chain to
// its last; the parts are made in order, several at once.
class ListingParts {
 public:
  virtual ~ListingParts() = default;

  // How many subtrees the split is to cut the tree into, as far as it can:
  // enough for every worker to find another part while the largest run.
  virtual std::size_t subtrees_wanted() const = 0;
  // Before any worker starts; again with none of either when no worker
  // could be started, before the listing runs on one thread.
  virtual void start(std::size_t parts, std::size_t workers) = 0;
  // On `worker`: the chains of `part` follow, the first of them numbered
  // `first` in the whole listing (from 1). `stopping` is set when the
  // workers are to end; a worker that waits should then throw
  // WorkersStopped.
  virtual void begin_part(std::size_t worker, std::size_t part, std::size_t first,
                          const std::atomic<bool>& stopping) = 0;
  // One chain of the part, as for_each_chain_in_listing_order gives it.
  virtual void chain(std::size_t worker, std::span<const ledger::FirmId> path,
                     ledger::amount sum) = 0;
  // Every few thousand steps while a part is walked.
  virtual void poll(std::size_t worker) = 0;
  // The part has all its chains.
  virtual void end_part(std::size_t worker) = 0;
  // On the calling thread, now and then while the workers run: a throw
  // ends them all and is passed on.
  virtual void wait_check() = 0;
};

// The listing of for_each_chain_in_listing_order on `threads` threads: the
// chains of each part are counted first, on every core, so that a part
// knows its first chain's number; a part is made once the parts before it
// are counted. Totals over the listing; nullopt, with no chain handed to
// `parts`, when the tree is too small to split or no thread would start.
std::optional<SearchTotals> list_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                    ledger::amount limit, std::size_t threads,
                                                    ListingParts& parts);

}  // namespace zachet::offset
