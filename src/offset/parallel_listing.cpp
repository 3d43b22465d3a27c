#include "offset/parallel_listing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "offset/search_split.h"
#include "offset/search_walk.h"
#include "offset/search_workers.h"

namespace zachet::offset {

namespace {

// How long a worker that waits sleeps before it looks at the stop.
constexpr auto kIdleSlice = std::chrono::milliseconds(5);

// Which part to count or to make next. A part can be made once every part
// before it is counted; counting is cheap next to making the lines, so the
// counts run ahead on the workers that have no part to make.
class PartSchedule {
 public:
  struct Job {
    std::size_t part;
    bool make;          // the lines, or else only the count
    std::size_t first;  // the part's first chain's number, when made
  };

  // `chain_parts[p]`: the part is one chain met by the split, counted already.
  explicit PartSchedule(const std::vector<bool>& chain_parts)
      : counts_(chain_parts.size()), known_(chain_parts), firsts_(chain_parts.size() + 1, 1) {
    for (std::size_t p = 0; p < counts_.size(); ++p) counts_[p] = known_[p] ? 1 : 0;
    advance_counted();
  }

  // The next job; nullopt when there are none left.
  std::optional<Job> next(const std::atomic<bool>& stopping) {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      if (next_made_ == counts_.size()) return std::nullopt;
      if (next_made_ <= counted_) {
        const std::size_t part = next_made_++;
        return Job{part, true, firsts_[part]};
      }
      while (next_counted_ < counts_.size() && known_[next_counted_]) ++next_counted_;
      if (next_counted_ < counts_.size()) return Job{next_counted_++, false, 0};
      // Every count is under way: the next part waits for those before it.
      counted_changed_.wait_for(held, kIdleSlice);
      if (stopping.load(std::memory_order_relaxed)) throw WorkersStopped{};
    }
  }

  void counted(std::size_t part, std::size_t chains) {
    const std::lock_guard<std::mutex> held(lock_);
    if (known_[part]) return;
    known_[part] = true;
    counts_[part] = chains;
    advance_counted();
    counted_changed_.notify_all();
  }

 private:
  void advance_counted() {
    while (counted_ < counts_.size() && known_[counted_]) {
      firsts_[counted_ + 1] = firsts_[counted_] + counts_[counted_];
      ++counted_;
    }
  }

  std::mutex lock_;
  std::condition_variable counted_changed_;
  std::vector<std::size_t> counts_;
  std::vector<bool> known_;
  std::vector<std::size_t> firsts_;  // each part's first number, once those before are known
  std::size_t counted_ = 0;          // the parts before it are all counted
  std::size_t next_made_ = 0;
  std::size_t next_counted_ = 0;
};

// What a worker keeps from part to part.
struct Scratch {
  explicit Scratch(std::size_t firms) : path(firms) {}
  WalkPath path;
  std::vector<std::uint32_t> line;
  std::vector<ledger::FirmId> names;  // the path's firms, up to its first new frame
};

void stop_if(const std::atomic<bool>& stopping) {
  if (stopping.load(std::memory_order_relaxed)) throw WorkersStopped{};
}

// Once the sink asks for it: until it has room again, or the stop.
void wait_for_room(ChainSink& sink, const std::atomic<bool>& stopping) {
  while (!sink.wait_for_room(kIdleSlice)) stop_if(stopping);
}

void hand_chain(ChainSink& sink, std::span<const ledger::FirmId> path, ledger::amount sum,
                const std::atomic<bool>& stopping) {
  if (!sink.chain(path, sum)) wait_for_room(sink, stopping);
}

// The chains of the subtree under `node`, counted only.
std::size_t count_subtree(const DebtGraph& graph, const SearchSplit& split, std::uint32_t node,
                          Scratch& scratch, const std::atomic<bool>& stopping) {
  push_subtree_path<true>(graph, split, node, scratch.path, scratch.line);
  const SearchTotals counted = walk<true>(
      graph, scratch.path, scratch.line.size() - 1, [&](std::size_t) { stop_if(stopping); },
      [](std::vector<Frame>&) { return true; });
  scratch.path.clear();
  return counted.chains;
}

// The chains of `item` handed to `sink`.
SearchTotals make_part(const DebtGraph& graph, const SearchSplit& split, SearchSplit::Item item,
                       ChainSink& sink, Scratch& scratch, const std::atomic<bool>& stopping) {
  std::vector<ledger::FirmId>& names = scratch.names;
  names.clear();
  if (!item.subtree) {
    for (std::uint32_t n = item.node; n != SearchSplit::kNoParent; n = split.tree[n].parent)
      names.push_back(split.tree[n].firm);
    std::reverse(names.begin(), names.end());
    hand_chain(sink, names, split.tree[item.node].minimum, stopping);
    return {1, split.chain_names(item)};
  }
  push_subtree_path<true>(graph, split, item.node, scratch.path, scratch.line);
  const SearchTotals made = walk<true>(
      graph, scratch.path, scratch.line.size() - 1,
      [&](std::size_t chains) {
        stop_if(stopping);
        if (!sink.poll(chains)) wait_for_room(sink, stopping);
      },
      [&](std::vector<Frame>& frames) {
        keep_path_names(frames, names);
        hand_chain(sink, names, frames.back().minimum, stopping);
        return true;
      });
  scratch.path.clear();
  return made;
}

}  // namespace

std::optional<SearchTotals> list_chains_in_parallel(const DebtGraph& graph, ledger::FirmId start,
                                                    ledger::amount limit, std::size_t threads,
                                                    ListingSink& sink) {
  const SearchSplit split = split_search(graph, start, limit, sink.subtrees_wanted());
  if (split.subtrees.size() < 2) return std::nullopt;
  threads = std::min(threads, split.subtrees.size());
  // The listing meets the split's items in the reverse of the search's order.
  const std::size_t part_count = split.items.size();
  const auto item_of = [&](std::size_t part) { return split.items[part_count - 1 - part]; };
  std::vector<bool> chain_parts(part_count);
  for (std::size_t p = 0; p < part_count; ++p) chain_parts[p] = !item_of(p).subtree;
  PartSchedule schedule(chain_parts);
  std::vector<SearchTotals> totals(part_count);

  sink.start(part_count, threads);
  const WorkerBody work = [&](std::size_t worker, const std::atomic<bool>& stopping) {
    ChainSink& mine = sink.worker(worker);
    Scratch scratch(graph.firm_count());
    while (const std::optional<PartSchedule::Job> job = schedule.next(stopping)) {
      const SearchSplit::Item item = item_of(job->part);
      if (!job->make) {
        schedule.counted(job->part, count_subtree(graph, split, item.node, scratch, stopping));
        continue;
      }
      mine.begin_part(job->part, job->first);
      totals[job->part] = make_part(graph, split, item, mine, scratch, stopping);
      if (item.subtree) schedule.counted(job->part, totals[job->part].chains);
      if (!mine.end_part()) wait_for_room(mine, stopping);
    }
  };
  if (!run_workers(threads, work, [&] { sink.check(); })) {
    sink.start(0, 0);
    return std::nullopt;
  }
  sink.finish();
  SearchTotals sum;
  for (const SearchTotals& more : totals) {
    sum.chains += more.chains;
    sum.names += more.names;
  }
  return sum;
}

}  // namespace zachet::offset
