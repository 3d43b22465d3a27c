// The search on several threads gives the table, the totals and the count of
// one thread; stops, memory running out and small or odd trees.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "offset/chain_search.h"
#include "support/layered_ledger.h"
#include "support/random_ledger.h"
#include "support/thread_count.h"

namespace zachet::offset {
namespace {

using Debts = std::vector<std::array<int, 3>>;  // {debtor, sum, creditor}

// A ledger of firms 0..firms-1, firm f being FirmId{f}.
struct Ledger {
  Ledger(int firm_count, const Debts& debts) : firms(static_cast<std::size_t>(firm_count)) {
    for (const auto& d : debts)
      ledger.append_debt({ledger::FirmId{static_cast<std::uint32_t>(d[0])},
                          static_cast<ledger::amount>(d[1]),
                          ledger::FirmId{static_cast<std::uint32_t>(d[2])}});
  }
  std::size_t firms;
  ledger::DebtLedger ledger;
};

// What a table shows: each entry's names from the front and its sum, in
// table order, with what other chains it equals.
struct Shown {
  std::vector<std::vector<std::uint32_t>> names;
  std::vector<ledger::amount> sums;
  std::size_t chains = 0;
  std::size_t names_total = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown search(const Ledger& l, int start, int limit, std::size_t threads,
             std::size_t memory = ChainTable::kNoBound) {
  ChainTable table(memory);
  const SearchTotals totals =
      find_chains(l.ledger, l.firms, ledger::FirmId{static_cast<std::uint32_t>(start)},
                  static_cast<ledger::amount>(limit), table, {}, threads);
  Shown shown{{}, {}, totals.chains, totals.names};
  std::size_t names_total = 0;
  table.list_chains([&](ChainId c, ledger::amount sum) {
    std::vector<std::uint32_t> names;
    table.for_each_name(c, [&](ledger::FirmId n) { names.push_back(n.index); });
    EXPECT_EQ(table.length(c), names.size());
    names_total += names.size();
    shown.names.push_back(std::move(names));
    shown.sums.push_back(sum);
    return true;
  });
  EXPECT_EQ(table.size(), totals.chains);
  EXPECT_EQ(names_total, totals.names);
  // same_chain holds between an entry and itself, never between two (every
  // name path is met once): a few pairs of neighbours show it.
  for (std::size_t k = 0; k + 1 < table.size() && k < 50; ++k) {
    EXPECT_TRUE(table.same_chain(table.entry(k), table.entry(k)));
    EXPECT_FALSE(table.same_chain(table.entry(k), table.entry(k + 1)));
  }
  return shown;
}

SearchTotals count(const Ledger& l, int start, int limit, std::size_t threads) {
  return count_chains(l.ledger, l.firms, ledger::FirmId{static_cast<std::uint32_t>(start)},
                      static_cast<ledger::amount>(limit), threads);
}

// Whether the search from firm 0 finds more than `most` chains; it stops there.
bool more_chains_than(const Ledger& l, std::size_t most) {
  std::size_t met = 0;
  for_each_chain_in_listing_order(
      l.ledger, l.firms, ledger::FirmId{0}, 1000,
      [&](std::span<const ledger::FirmId>, ledger::amount) { return ++met <= most; });
  return met > most;
}

int firms_of(const Debts& debts) {
  int most = 0;
  for (const auto& d : debts) most = std::max({most, d[0], d[2]});
  return most + 1;
}

TEST(ParallelSearch, TablesOfOneTwoAndSevenThreadsAgree) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("layered round " + std::to_string(round));
    // Noise that closes cycles near the start can make millions of chains:
    // such ledgers are drawn again, to keep the test quick.
    Debts debts;
    do {
      debts = testing::layered_debts(random, 4 + round % 2, 4 + round % 3,
                                     static_cast<int>(random() % 12));
    } while (more_chains_than(Ledger(firms_of(debts), debts), 10'000));
    const Ledger l(firms_of(debts), debts);
    const int limit = static_cast<int>(random() % 1200) - 100;
    const Shown one = search(l, 0, limit, 1);
    ASSERT_GT(one.chains, 100u);
    EXPECT_EQ(search(l, 0, limit, 2), one);
    EXPECT_EQ(search(l, 0, limit, 7), one);
    for (const std::size_t threads : {1U, 2U, 7U}) {
      const SearchTotals counted = count(l, 0, limit, threads);
      EXPECT_EQ(counted.chains, one.chains) << threads << " threads";
      EXPECT_EQ(counted.names, one.names_total) << threads << " threads";
    }
  }
  // The random ledgers of the single-thread differential test, dense ones
  // (where chains are many) included.
  for (int round = 0; round < 800; ++round) {
    SCOPED_TRACE("random round " + std::to_string(round));
    const bool dense = round >= 400;
    testing::RandomLedger made =
        testing::random_ledger(random, round % 2 == 0 ? 1 : 4, dense ? 30 : 15);
    if (dense) std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    const Ledger l(made.firms, made.debts);
    const Shown one = search(l, made.start, made.limit, 1);
    ASSERT_EQ(search(l, made.start, made.limit, 2), one);
    ASSERT_EQ(search(l, made.start, made.limit, 7), one);
    const SearchTotals counted = count(l, made.start, made.limit, 7);
    ASSERT_EQ(counted.chains, one.chains);
    ASSERT_EQ(counted.names, one.names_total);
  }
}

TEST(ParallelSearch, SmallAndOddTrees) {
  std::mt19937 random(7);
  Debts deep_top;  // the start owes one firm, which owes one, ... 60 deep, then a wide tree
  for (int i = 0; i < 60; ++i) deep_top.push_back({i, 10 + i, i + 1});
  for (const auto& d : testing::layered_debts(random, 4, 5, 0))
    deep_top.push_back({d[0] == 0 ? 60 : d[0] + 60, d[1], d[2] + 60});
  Debts one_creditor = {{0, 500, 1}};  // the start owes one firm, below which the tree is wide
  for (const auto& d : testing::layered_debts(random, 5, 5, 0))
    one_creditor.push_back({d[0] + 1, d[1], d[2] + 1});
  const struct {
    const char* what;
    Debts debts;
    int start;
    std::size_t chains;
  } cases[] = {
      {"no debts at all", {}, 0, 0},
      {"a start that owes nothing", {{1, 5, 2}, {2, 5, 3}}, 0, 0},
      {"a start unknown to the ledger", {{0, 5, 1}}, 9, 0},
      {"one chain", {{0, 5, 1}}, 0, 1},
      {"a start owing itself only", {{0, 5, 0}}, 0, 0},
      {"a single creditor over a deep tree", one_creditor, 0, 3125},
      {"a path deeper than the split goes, then a tree", deep_top, 0, 625},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ledger l(std::max(firms_of(c.debts), 2), c.debts);
    const Shown one = search(l, c.start, 1000, 1);
    EXPECT_EQ(one.chains, c.chains);
    for (const std::size_t threads : {2U, 7U, 64U}) {
      EXPECT_EQ(search(l, c.start, 1000, threads), one) << threads << " threads";
      EXPECT_EQ(count(l, c.start, 1000, threads).chains, c.chains) << threads << " threads";
    }
  }
}

// Stops the run with 1007 past the bound when the part of the table that
// passes it is a worker's, as with one thread.
TEST(ParallelSearch, MemoryRunningOutInAWorker) {
  std::mt19937 random(11);
  const Debts debts =
      testing::layered_debts(random, 7, 6, 0);  // 6^7 chains: several blocks of nodes
  const Ledger l(firms_of(debts), debts);
  // The first block of nodes fits, which the start's part of the tree and
  // the first of the workers' nodes take; the second never does.
  const std::size_t bound = ChunkedVector<ChainId>::kBlockBytes * 4;
  for (const std::size_t threads : {1U, 2U, 7U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ChainTable table(bound);
    try {
      find_chains(l.ledger, l.firms, ledger::FirmId{0}, 1000, table, {}, threads);
      ADD_FAILURE() << "no 1007";
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.number, zachet::errors::kLastingMemory);
    }
    EXPECT_LE(table.memory_bytes(), bound);
  }
}

// A throw from the check while the workers search ends them all and is the
// exception that comes out; the check runs on the calling thread.
TEST(ParallelSearch, AStopFromTheCheckEndsEveryWorker) {
  std::mt19937 random(3);
  const Debts debts =
      testing::layered_debts(random, 9, 8, 0);  // 8^9 chains: seconds of work for any machine
  const Ledger l(firms_of(debts), debts);
  const std::size_t before = testing::thread_count();
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record ? "find_chains" : "count_chains");
    std::vector<std::size_t> counts;
    bool on_caller = true;
    const auto caller = std::this_thread::get_id();
    const SearchCheck check = [&](std::size_t found) {
      on_caller = on_caller && std::this_thread::get_id() == caller;
      counts.push_back(found);
      if (counts.size() == 3) throw zachet::SignalStop{SIGTERM};
    };
    ChainTable table;
    try {
      if (record) {
        find_chains(l.ledger, l.firms, ledger::FirmId{0}, 1000, table, check, 7);
      } else {
        count_chains(l.ledger, l.firms, ledger::FirmId{0}, 1000, 7, check);
      }
      ADD_FAILURE() << "the search was not stopped";
    } catch (const zachet::SignalStop& stop) {
      EXPECT_EQ(stop.signal_number, SIGTERM);
    }
    EXPECT_EQ(testing::thread_count(), before);
    EXPECT_TRUE(on_caller);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_LT(counts.back(), 134'217'728u);
    EXPECT_EQ(table.size(), 0u);  // nothing was put in order
  }
}

}  // namespace
}  // namespace zachet::offset
