#include "offset/debt_graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zachet::offset {
namespace {

using ledger::amount;
using ledger::DebtLedger;
using ledger::FirmId;

// Enough debts that the graph is sorted in ranges on several threads.
constexpr std::uint32_t kLedgerDebts = 70'000;

struct GraphCase {
  const char* what;
  std::uint32_t firms;          // the ledger names firms 0..firms-1
  std::uint32_t counted_firms;  // the graph keeps firms below this
  std::uint32_t busiest_firms;  // a third of the debts are theirs, to few creditors
  bool posted;                  // a debt moved to the front
};

DebtLedger graph_test_ledger(const GraphCase& c, std::minstd_rand& random) {
  DebtLedger ledger;
  for (std::uint32_t i = 0; i < kLedgerDebts; ++i) {
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const bool busy = below(3) == 0;
    const std::uint32_t debtor = busy ? below(c.busiest_firms) : below(c.firms);
    const std::uint32_t creditor = busy ? below(40) : below(c.firms);
    ledger.append_debt({FirmId{debtor}, static_cast<amount>(below(100)), FirmId{creditor}});
  }
  if (c.posted) ledger.repost_debt(kLedgerDebts / 2, 7);
  return ledger;
}

// Each firm's debts in the graph's order.
std::vector<std::vector<std::pair<std::uint32_t, amount>>> edges_of(const DebtGraph& graph) {
  std::vector<std::vector<std::pair<std::uint32_t, amount>>> firms(graph.firm_count());
  for (std::uint32_t f = 0; f < graph.firm_count(); ++f)
    for (std::uint32_t i = graph.begin(FirmId{f}); i < graph.end(FirmId{f}); ++i)
      firms[f].emplace_back(graph.edge(i).creditor.index, graph.edge(i).sum);
  return firms;
}

// On any number of threads, each debtor keeps its first debt to each
// creditor in ledger order, packed without gaps, as on one.
TEST(DebtGraphOnThreads, IsTheGraphOfOneThread) {
  const GraphCase cases[] = {
      {"many firms of few debts each", 30'000, 30'000, 30'000, false},
      {"debtors of many debts to the same creditors", 2'000, 2'000, 50, false},
      {"debts naming firms past those counted", 5'000, 3'000, 100, false},
      {"fewer firms than threads", 3, 3, 3, false},
      {"a posted ledger", 2'000, 2'000, 50, true},
  };
  std::minstd_rand random(27);
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DebtLedger ledger = graph_test_ledger(c, random);
    const DebtGraph alone(ledger, c.counted_firms);
    const auto expected = edges_of(alone);
    for (const std::size_t threads : {2, 3, 7}) {
      SCOPED_TRACE(threads);
      const DebtGraph graph(ledger, c.counted_firms, threads);
      ASSERT_EQ(graph.firm_count(), c.counted_firms);
      EXPECT_EQ(edges_of(graph), expected);
      // Packed: each firm's debts begin where the one before it ends.
      for (std::uint32_t f = 0; f + 1 < c.counted_firms; ++f)
        ASSERT_EQ(graph.end(FirmId{f}), graph.begin(FirmId{f + 1}));
      EXPECT_EQ(graph.end(FirmId{c.counted_firms - 1}), alone.end(FirmId{c.counted_firms - 1}));
    }
  }
}

}  // namespace
}  // namespace zachet::offset
