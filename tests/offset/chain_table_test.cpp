#include "offset/chain_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"

namespace zachet::offset {
namespace {

class ChainTableTest : public ::testing::Test {
 protected:
  // Builds the chain from its names, front first (shared from the back).
  ChainId make(std::vector<std::string_view> names) {
    std::optional<ChainId> c;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      c = table_.extend(c, names_.intern(*it));
    return *c;
  }
  std::string text(ChainId c) const {
    std::string out;
    table_.for_each_name(c, [&](ledger::FirmId n) { out += std::string(names_.text(n)) + " "; });
    return out;
  }

  ledger::FirmNames names_;
  ChainTable table_;
};

TEST_F(ChainTableTest, ChainsRecordedLastComeFirst) {
  const ChainId c1 = make({"F", "D", "B", "A"});
  const ChainId c2 = make({"E", "B", "A"});
  const ChainId c3 = make({"F", "D", "K", "A"});
  table_.record_chain(c1, 50);
  table_.record_chain(c2, 100);
  table_.record_chain(c3, 50);
  std::vector<std::string> listed;
  table_.list_chains([&](ChainId c, ledger::amount sum) {
    listed.push_back(text(c) + std::to_string(sum));
    return true;
  });
  EXPECT_EQ(listed, (std::vector<std::string>{"F D K A 50", "E B A 100", "F D B A 50"}));
  EXPECT_EQ(table_.entry(0), c3);
  EXPECT_EQ(table_.chain_sum(c2), 100);
  EXPECT_EQ(table_.length(c1), 4u);
}

TEST_F(ChainTableTest, SharedTailsAndEquality) {
  const ChainId tail = make({"B", "A"});
  const ChainId x = table_.extend(tail, names_.intern("C"));
  const ChainId y = table_.extend(tail, names_.intern("D"));
  EXPECT_EQ(text(x), "C B A ");
  EXPECT_EQ(text(y), "D B A ");
  const ChainId copy = make({"C", "B", "A"});
  EXPECT_TRUE(table_.same_chain(x, copy));
  EXPECT_FALSE(table_.same_chain(x, y));
  EXPECT_FALSE(table_.same_chain(x, tail));              // a proper suffix
  EXPECT_FALSE(table_.same_chain(make({"C", "B"}), x));  // a proper prefix
}

TEST_F(ChainTableTest, UnrecordedChainsHaveNoSumAndClearingEmpties) {
  const ChainId c = make({"B", "A"});
  EXPECT_EQ(table_.chain_sum(c), std::nullopt);
  table_.clear_chains();  // on an empty table: nothing happens
  EXPECT_EQ(table_.size(), 0u);
  const ChainId d = make({"B", "A"});
  table_.record_chain(d, -3);
  EXPECT_EQ(table_.chain_sum(d), -3);
  EXPECT_EQ(table_.size(), 1u);
  table_.clear_chains();
  EXPECT_EQ(table_.size(), 0u);
  bool visited = false;
  table_.list_chains([&](ChainId, ledger::amount) { return visited = true; });
  EXPECT_FALSE(visited);
}

// One-name chains of one firm, each recorded: a node and an entry apiece.
// Returns how many were recorded before the table stopped the run with 1007.
std::size_t chains_until_stopped(ChainTable& table, std::size_t most) {
  for (std::size_t k = 0; k < most; ++k) {
    try {
      table.record_chain(table.extend(std::nullopt, ledger::FirmId{0}), 1);
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.number, zachet::errors::kLastingMemory);
      return k;
    }
  }
  return most;
}

TEST(ChainTableBound, StopsWith1007AtTheBlockThatWouldPassIt) {
  constexpr std::size_t kBlock = ChunkedVector<ChainId>::kBlock;  // chains per block of each
  ChainTable unbounded;
  unbounded.record_chain(unbounded.extend(std::nullopt, ledger::FirmId{0}), 1);
  const std::size_t first_blocks = unbounded.memory_bytes();  // a block of nodes and one of entries

  ChainTable exact(first_blocks);
  EXPECT_EQ(chains_until_stopped(exact, 3 * kBlock), kBlock);
  EXPECT_EQ(exact.memory_bytes(), first_blocks);  // nothing allocated past the bound
  EXPECT_EQ(exact.size(), kBlock);                // what was recorded stays usable

  ChainTable short_of_entries(first_blocks - 1);  // the nodes' block fits, the entries' not
  EXPECT_EQ(chains_until_stopped(short_of_entries, 1), 0u);
  ChainTable none(0);
  EXPECT_EQ(chains_until_stopped(none, 1), 0u);
  EXPECT_EQ(none.memory_bytes(), 0u);

  ChainTable roomy(first_blocks * 3);
  EXPECT_EQ(chains_until_stopped(roomy, 3 * kBlock), 3 * kBlock);
}

}  // namespace
}  // namespace zachet::offset
