/*
 * Runs post_offset over a table of small ledgers and compares the whole ledger afterwards, order
 * and arrival numbers included, not just the debts on the path. Each case interns its firms,
 * appends its facts, perhaps reposts one of them, then posts one sum along a path. Names and
 * ledger are made afresh for each case, so cases cannot affect one another.
 */
#include "offset/offset_posting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zachet::offset {
namespace {

using Texts = std::vector<std::string>;

struct Fact {
  const char* debtor;
  ledger::amount sum;
  const char* creditor;
};

// A ledger, maybe with one debt moved to the front unchanged first, and
// one posting on it.
struct PostingCase {
  const char* what;
  std::vector<Fact> facts;
  // An index into facts. The debt is reposted with its own sum, so ledger order and arrival order
  // differ before the posting; when empty, they agree.
  std::optional<std::size_t> moved_first;  // an arrival
  std::vector<const char*> path;           // from the starting debtor
  ledger::amount sum;
  bool posted;
  Texts after;  // "debtor,sum,creditor@arrival" in ledger order
};

// Each pair's debt is the first of that pair in ledger order, which after a
// move need not be the first to arrive; no other debt changes or moves.
TEST(OffsetPostingTest, RewritesTheFirstDebtOfEachPairInLedgerOrder) {
  // In the third case 4 goes along A, B, C, D: A's 4 becomes 0 and stays in the ledger, B's 6
  // becomes 2, C's 9 becomes 5. Each rewritten debt goes to the front in turn, so C's, the last,
  // ends at the head.
  const std::vector<PostingCase> cases = {
      {"the first of two debts to one creditor",
       {{"A", 5, "C"}, {"A", 7, "B"}, {"A", 9, "B"}},
       {},
       {"A", "B"},
       1,
       true,
       {"A,6,B@1", "A,5,C@0", "A,9,B@2"}},
      {"of identical debts the one nearer the head, though it arrived later",
       {{"A", 5, "B"}, {"A", 7, "B"}, {"A", 5, "B"}, {"Q", 5, "B"}},
       2,
       {"A", "B"},
       1,
       true,
       {"A,4,B@2", "A,5,B@0", "A,7,B@1", "Q,5,B@3"}},
      {"the pairs from the starting debtor outward, the last pair first",
       {{"C", 9, "D"}, {"A", 4, "B"}, {"B", 6, "C"}, {"X", 1, "Y"}},
       {},
       {"A", "B", "C", "D"},
       4,
       true,
       {"C,5,D@0", "B,2,C@2", "A,0,B@1", "X,1,Y@3"}},
      {"a pair without a debt, after one with a debt: nothing is posted",
       {{"A", 4, "B"}, {"C", 6, "B"}},
       {},
       {"A", "B", "C"},
       1,
       false,
       {"A,4,B@0", "C,6,B@1"}},
      {"a name differing in case is another firm",
       {{"Firm", 1, "x"}},
       {},
       {"firm", "x"},
       1,
       false,
       {"Firm,1,x@0"}},
      {"a name differing by a trailing blank is another firm",
       {{"Firm", 1, "x"}},
       {},
       {"Firm ", "x"},
       1,
       false,
       {"Firm,1,x@0"}},
      {"a firm twice on the path is no chain",
       {{"A", 4, "B"}, {"B", 6, "A"}},
       {},
       {"A", "B", "A"},
       1,
       false,
       {"A,4,B@0", "B,6,A@1"}},
      {"an empty path", {{"A", 4, "B"}}, {}, {}, 1, false, {"A,4,B@0"}},
  };
  for (const PostingCase& c : cases) {
    SCOPED_TRACE(c.what);
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    for (const Fact& f : c.facts)
      ledger.append_debt({names.intern(f.debtor), f.sum, names.intern(f.creditor)});
    if (c.moved_first) ledger.repost_debt(*c.moved_first, c.facts[*c.moved_first].sum);
    std::vector<ledger::FirmId> path;
    // Interned, not looked up, since a path may hold a name that no debt has, such as "firm"
    // beside "Firm".
    for (const char* firm : c.path) path.push_back(names.intern(firm));
    EXPECT_EQ(post_offset(ledger, path, c.sum), c.posted);
    Texts after;
    ledger.list_debts_with_arrivals(
        [&](const ledger::Debt& d, std::string_view, std::size_t arrival) {
          after.push_back(std::string(names.text(d.debtor)) + "," + std::to_string(d.sum) + "," +
                          std::string(names.text(d.creditor)) + "@" + std::to_string(arrival));
          return true;
        });
    // Compared after a refused posting too: there the ledger must be unchanged, so A's debt to B
    // keeps its 4 when B turns out to owe C nothing.
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
}  // namespace zachet::offset
