// The listing's parts on several threads: numbered and ordered as the walk
// of one thread, and a worker's failure carried back to the caller.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "offset/chain_search.h"
#include "offset/listing_sink.h"
#include "support/layered_ledger.h"
#include "support/thread_count.h"

namespace zachet::offset {
namespace {

// A copy of one reported chain with its firms as plain indexes. The search passes the path as a
// span, which owns nothing, so the firms are copied out during the call.
struct Chain {
  std::vector<std::uint32_t> path;
  ledger::amount sum;
  friend bool operator==(const Chain&, const Chain&) = default;
};

// Each part's first number and chains, as the workers hand them over.
class RecordedParts : public ListingSink {
 public:
  struct Part {
    std::size_t first = 0;
    std::vector<Chain> chains;
  };
  std::size_t subtrees_wanted() const override { return 16; }
  ChainSink& alone() override {
    // Both tests ask for several threads, so being sent here is itself the failure; a usable sink
    // is still returned because the caller needs a reference.
    ADD_FAILURE() << "listed on one thread";
    return one_thread_;
  }
  void start(std::size_t parts, std::size_t workers) override {
    // Sized before the workers are handed out and not resized while they run: they write to
    // different elements at the same time, which a reallocation would break.
    parts_.assign(parts, {});
    workers_.clear();
    for (std::size_t w = 0; w < workers; ++w) workers_.emplace_back(*this);
    // The thread that calls start counts as the caller; check and finish are compared with it.
    caller_ = std::this_thread::get_id();
  }
  ChainSink& worker(std::size_t index) override { return workers_[index]; }
  void check() override { on_caller_ = on_caller_ && std::this_thread::get_id() == caller_; }
  void finish() override { check(); }

  const std::vector<Part>& parts() const { return parts_; }
  bool checks_on_caller() const { return on_caller_; }
  // Chains are counted from 1 over all workers together, so the default of 0 matches none and
  // nothing is thrown.
  void fail_at_chain(std::size_t n) { fail_at_ = n; }

 private:
  // Each part is one worker's alone, so the workers need no lock.
  class Worker : public ChainSink {
   public:
    explicit Worker(RecordedParts& to) : to_(to) {}
    void begin_part(std::size_t part, std::size_t first) override {
      part_ = part;
      // The listing number, from 1, of the part's first chain, not an index into chains.
      to_.parts_[part].first = first;
    }
    bool chain(std::span<const ledger::FirmId> path, ledger::amount sum) override {
      // The atomic count gives each chain its own number, so just one worker throws, whichever
      // meets that chain, and the chain is not recorded.
      if (to_.chains_.fetch_add(1) + 1 == to_.fail_at_) throw std::bad_alloc{};
      Chain c{{}, sum};
      for (const ledger::FirmId f : path) c.path.push_back(f.index);
      to_.parts_[part_].chains.push_back(std::move(c));
      return true;
    }
    bool poll(std::size_t) override { return true; }
    bool end_part() override { return true; }
    bool wait_for_room(std::chrono::milliseconds) override { return true; }

   private:
    RecordedParts& to_;
    std::size_t part_ = 0;
  };

  std::vector<Part> parts_;
  std::deque<Worker> workers_;
  Worker one_thread_{*this};
  // Shared by all workers, hence atomic. It also keeps the recorder from being copied or moved,
  // which would leave the workers' references on the old object.
  std::atomic<std::size_t> chains_ = 0;
  std::size_t fail_at_ = 0;
  std::thread::id caller_;
  bool on_caller_ = true;
};

// A layered ledger (support/layered_ledger.h) of `firms` firms.
ledger::DebtLedger layered(std::mt19937& random, int levels, int width, int noise,
                           std::size_t& firms) {
  ledger::DebtLedger ledger;
  for (const auto& d : testing::layered_debts(random, levels, width, noise))
    ledger.append_debt({ledger::FirmId{static_cast<std::uint32_t>(d[0])},
                        static_cast<ledger::amount>(d[1]),
                        ledger::FirmId{static_cast<std::uint32_t>(d[2])}});
  // The start, firm 0, and width firms on each level: 5 levels of 3 make 16.
  firms = static_cast<std::size_t>(1 + levels * width);
  return ledger;
}

// The walk that the parts are measured against. Its start, firm 0, and its limit, 700, must stay
// the same as those given to list_chains, or the two listings would differ for no fault of the
// threads.
std::vector<Chain> one_thread(const ledger::DebtLedger& ledger, std::size_t firms) {
  std::vector<Chain> chains;
  for_each_chain_in_listing_order(ledger, firms, ledger::FirmId{0}, 700,
                                  [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
                                    Chain c{{}, sum};
                                    for (const ledger::FirmId f : path) c.path.push_back(f.index);
                                    chains.push_back(std::move(c));
                                    return true;
                                  });
  return chains;
}

TEST(ParallelListingParts, ThePartsInOrderAreTheWalkOfOneThreadNumberedAsIt) {
  std::mt19937 random(5);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Cycles near the start can make millions of chains: such ledgers are
    // drawn again, to keep the test quick.
    std::size_t firms = 0;
    ledger::DebtLedger ledger;
    do {
      // The generator runs on between draws, so a rejected ledger is not simply drawn again. Width
      // alternates between 3 and 4, and noise grows from 2 to 5 over the rounds.
      ledger = layered(random, 5, 3 + round % 2, 2 + round, firms);
    } while (count_chains(ledger, firms, ledger::FirmId{0}, 700, 1).chains > 100'000);
    const std::vector<Chain> expected = one_thread(ledger, firms);
    for (const std::size_t threads : {2U, 7U}) {
      RecordedParts parts;
      const SearchTotals totals =
          list_chains(ledger, firms, ledger::FirmId{0}, 700, threads, parts);
      // With a single part the checks on numbering and order below would show nothing about
      // joining parts.
      ASSERT_GT(parts.parts().size(), 1u);
      std::vector<Chain> got;
      for (const RecordedParts::Part& part : parts.parts()) {
        // If the parts so far hold 10 chains, this one must begin at 11. The expected number is at
        // least 1, so a part that no worker began, its first still 0, fails as well.
        EXPECT_EQ(part.first, got.size() + 1);
        got.insert(got.end(), part.chains.begin(), part.chains.end());
      }
      EXPECT_EQ(got, expected) << threads << " threads";
      EXPECT_EQ(totals.chains, expected.size());
      EXPECT_TRUE(parts.checks_on_caller());
    }
  }
}

TEST(ParallelListingParts, MemoryRunningOutOnAWorkerIs1007OnTheCaller) {
  std::mt19937 random(6);
  std::size_t firms = 0;
  // Without noise, five levels of five firms give 5^5 = 3,125 chains, so the hundredth is surely
  // met.
  const ledger::DebtLedger ledger = layered(random, 5, 5, 0, firms);
  const std::size_t before = testing::thread_count();
  RecordedParts parts;
  parts.fail_at_chain(100);
  try {
    list_chains(ledger, firms, ledger::FirmId{0}, 700, 7, parts);
    ADD_FAILURE() << "no 1007";
  } catch (const zachet::RunTimeError& error) {
    // The worker threw std::bad_alloc; it must arrive here as a RunTimeError. Any other exception
    // type would pass this handler and fail the test.
    EXPECT_EQ(error.number, zachet::errors::kLastingMemory);
  }
  // The failed search must have ended its workers before the exception came out.
  EXPECT_EQ(testing::thread_count(), before);
}

}  // namespace
}  // namespace zachet::offset
