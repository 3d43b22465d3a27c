#include "offset/best_chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "offset/chain_search.h"
#include "support/layered_ledger.h"
#include "support/random_ledger.h"

namespace zachet::offset {
namespace {

// A chain as the test compares it: its names from the front, and its sum.
struct Found {
  std::vector<std::string> names;
  ledger::amount sum = 0;
  friend bool operator==(const Found&, const Found&) = default;
};

std::vector<std::string> names_of(const ledger::FirmNames& names,
                                  std::span<const ledger::FirmId> path) {
  std::vector<std::string> text;
  for (auto n = path.rbegin(); n != path.rend(); ++n) text.emplace_back(names.text(*n));
  return text;
}

// The order best promises, written out on its own: the larger sum, the fewer
// firms, then name by name as unsigned bytes, a prefix first.
bool comes_first(const Found& a, const Found& b) {
  if (a.sum != b.sum) return a.sum > b.sum;
  if (a.names.size() != b.names.size()) return a.names.size() < b.names.size();
  return std::lexicographical_compare(
      a.names.begin(), a.names.end(), b.names.begin(), b.names.end(),
      [](const std::string& x, const std::string& y) {
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
              return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
            });
      });
}

class BestChainsTest : public ::testing::Test {
 protected:
  void load(const std::vector<std::array<int, 3>>& debts, int firms) {
    // Names where byte order and signed order differ (0x80 and up), and
    // where one is a prefix of another.
    const char* const kNames[] = {"A", "AB", "\x80", "B", "\xA0x", "ABC", "b", "\xFF", "A\x80"};
    for (int f = 0; f < firms; ++f) {
      std::string name = f < 9 ? kNames[f] : "F";  // no operator+ on temporaries: g++ 12 at -O3
      if (f >= 9) name += std::to_string(f);
      names_.intern(name);
    }
    for (const auto& d : debts)
      ledger_.append_debt({ledger::FirmId{static_cast<std::uint32_t>(d[0])},
                           static_cast<ledger::amount>(d[1]),
                           ledger::FirmId{static_cast<std::uint32_t>(d[2])}});
  }

  // The chains of the listing, in its order, of at most `most_firms` firms.
  std::vector<Found> listed(ledger::FirmId start, ledger::amount limit,
                            std::size_t most_firms = std::numeric_limits<std::size_t>::max()) {
    std::vector<Found> all;
    for_each_chain_in_listing_order(
        ledger_, names_.size(), start, limit,
        [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
          all.push_back({names_of(names_, path), sum});
          return true;
        },
        {}, most_firms);
    return all;
  }

  std::vector<Found> best(ledger::FirmId start, ledger::amount limit, BestChainBounds bounds) {
    std::vector<Found> out;
    for_each_best_chain(ledger_, names_, start, limit, bounds,
                        [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
                          out.push_back({names_of(names_, path), sum});
                          return true;
                        });
    return out;
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

// Random small ledgers with parallel, identical, zero, negative and self
// debts, cycles and dead ends: best -n K is the listing sorted, cut at K,
// for K of one, a few and more than there are, and within --max-firms
// (which the listing's walk cuts the same way).
TEST_F(BestChainsTest, IsTheListingSortedAndCut) {
  std::mt19937 random(20261225);
  int with_ties = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    names_ = {};
    ledger_ = {};
    testing::RandomLedger made = testing::random_ledger(random, round % 4, round < 1500 ? 15 : 30);
    // Half the ledgers with a firm that owes nothing, for more chains.
    if (round % 2 == 1)
      std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    load(made.debts, made.firms);
    const ledger::FirmId start{static_cast<std::uint32_t>(made.start)};
    // The amount as drawn, and one below most debts, where sums tie.
    for (const int limit : {made.limit, static_cast<int>(random() % 10)}) {
      const auto amount = static_cast<ledger::amount>(limit);
      for (const std::size_t most_firms : {std::size_t{2}, std::size_t{3}, std::size_t{100}}) {
        std::vector<Found> expected = listed(start, amount);
        std::erase_if(expected, [&](const Found& f) { return f.names.size() > most_firms; });
        // The listing cut at that length walks to the same chains, in its order.
        ASSERT_EQ(listed(start, amount, most_firms), expected) << "most firms " << most_firms;
        std::stable_sort(expected.begin(), expected.end(), comes_first);
        for (std::size_t i = 1; i < expected.size(); ++i)
          if (expected[i - 1].sum == expected[i].sum &&
              expected[i - 1].names.size() == expected[i].names.size())
            ++with_ties;
        for (const std::size_t wanted : {std::size_t{1}, std::size_t{3}, expected.size() + 1}) {
          BestChainBounds bounds;
          bounds.wanted = wanted;
          bounds.most_firms = most_firms;
          const std::vector<Found> got = best(start, amount, bounds);
          const std::vector<Found> cut(
              expected.begin(),
              expected.begin() + static_cast<long>(std::min(wanted, expected.size())));
          ASSERT_EQ(got, cut) << "limit " << limit << ", most firms " << most_firms << ", wanted "
                              << wanted;
        }
      }
    }
  }
  // The order by names, among equal sums and lengths, was put to the test.
  EXPECT_GT(with_ties, 100);
}

// A layered ledger has 8^6 chains; the search holds only the partial
// paths, within its bound, and stops with 1007 past it.
TEST_F(BestChainsTest, StopsWith1007AtItsMemoryBound) {
  std::mt19937 random(7);
  load(testing::layered_debts(random, 6, 8, 0), 1 + 6 * 8);
  BestChainBounds bounds;
  bounds.wanted = 5;
  bounds.memory_bound = std::size_t{1} << 20;
  // The first few come at once.
  EXPECT_EQ(best(ledger::FirmId{0}, 32767, bounds).size(), 5U);
  // All of them do not fit 1 MiB: the bound is met, not the machine's.
  bounds.wanted = 1U << 30;
  try {
    best(ledger::FirmId{0}, 32767, bounds);
    ADD_FAILURE() << "no 1007";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, errors::kLastingMemory);
  }
}

// The check is called during a long search, and a throw from it ends it.
TEST_F(BestChainsTest, TheCheckStopsALongSearch) {
  std::mt19937 random(7);
  load(testing::layered_debts(random, 7, 8, 0), 1 + 7 * 8);
  BestChainBounds bounds;
  bounds.wanted = 1U << 30;
  struct Stopped {};
  std::size_t calls = 0;
  EXPECT_THROW(for_each_best_chain(
                   ledger_, names_, ledger::FirmId{0}, 32767, bounds,
                   [](std::span<const ledger::FirmId>, ledger::amount) { return true; },
                   [&](std::size_t) {
                     if (++calls == 3) throw Stopped{};
                   }),
               Stopped);
  EXPECT_EQ(calls, 3U);
}

}  // namespace
}  // namespace zachet::offset
