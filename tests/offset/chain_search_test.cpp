/*
 * Checks the chain search, the walk that keeps no chain and the posting of an offset, first on
 * small ledgers with listings written out by hand, then on random ones. The fixture holds the
 * names, the ledger and the chain table that the search fills; debts are loaded first, then
 * searched, and only then can a chain be taken from the table and posted. Both ways of searching
 * are turned into the same text, so one expected listing serves for both. For random ledgers a
 * slow recursive search and a plain scan-and-move posting give the expected results, and the walk
 * is compared with the table chain by chain.
 */
#include "offset/chain_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/stop.h"
#include "offset/offset_posting.h"
#include "support/random_ledger.h"

namespace zachet::offset {
namespace {

// A debt by names, so that a test can write its ledger out as a literal; load turns the names into
// ids.
struct DebtText {
  std::string debtor;
  ledger::amount sum;
  std::string creditor;
};

// A chain as text: names from the front, then the sum.
using Listing = std::vector<std::string>;

// A name made of a prefix and numbers ("L3_5"), built without operator+ on
// temporaries, which g++ 12 misreports at -O3.
std::string firm(std::string prefix, int a, int b = -1) {
  prefix += std::to_string(a);
  // The default of -1 stands for no second number, so zero must count as one: level 3, firm 0
  // gives "L3_0", while a lone 7 gives "F7".
  if (b >= 0) {
    prefix += '_';
    prefix += std::to_string(b);
  }
  return prefix;
}

class SearchTest : public ::testing::Test {
 protected:
  // Appends in the order given, which the expected listings depend on: it decides which chain is
  // recorded first and which of several parallel debts gives the sum.
  void load(const std::vector<DebtText>& debts) {
    for (const DebtText& d : debts)
      ledger_.append_debt({names_.intern(d.debtor), d.sum, names_.intern(d.creditor)});
  }
  Listing search(std::string_view start, ledger::amount limit) {
    // A start that was not interned has no id to search from, so the search is skipped and the
    // listing shows the table as it stands, which is empty in a fresh fixture.
    if (const std::optional<ledger::FirmId> first = names_.find(start))
      find_chains(ledger_, names_.size(), *first, limit, chains_, {});
    Listing out;
    chains_.list_chains([&](ChainId c, ledger::amount sum) {
      std::string text;
      // The space after each name also parts the last name from the sum, giving "C B A 3".
      chains_.for_each_name(c,
                            [&](ledger::FirmId n) { text += std::string(names_.text(n)) + " "; });
      out.push_back(text + std::to_string(sum));
      return true;
    });
    return out;
  }
  // The same as `search`, from the walk that keeps no chain.
  Listing walk(std::string_view start, ledger::amount limit) const {
    Listing out;
    const std::optional<ledger::FirmId> found = names_.find(start);
    if (!found) return out;
    const ledger::FirmId first = *found;
    for_each_chain_in_listing_order(ledger_, names_.size(), first, limit,
                                    [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
                                      std::string text;
                                      // The walk's path begins at the start firm and ends at the
                                      // firm that owes nothing, while the table gives names from
                                      // the front, so it is read backwards to get the same text.
                                      for (auto n = path.rbegin(); n != path.rend(); ++n)
                                        text += std::string(names_.text(*n)) + " ";
                                      out.push_back(text + std::to_string(sum));
                                      // True asks for the next chain; a false here would cut the
                                      // listing short.
                                      return true;
                                    });
    return out;
  }
  // The debts from the head of the ledger on, as "debtor,sum,creditor". Posting moves debts to the
  // head, so this order is part of what the tests compare.
  std::vector<std::string> ledger_text() const {
    std::vector<std::string> out;
    ledger_.list_debts([&](const ledger::Debt& f) {
      out.push_back(std::string(names_.text(f.debtor)) + "," + std::to_string(f.sum) + "," +
                    std::string(names_.text(f.creditor)));
      return true;
    });
    return out;
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
  ChainTable chains_;
};

// From A with limit 1000, the path A, B, D, F carries min(1000, 500, 200, 50) = 50. D's debt to A
// leads back onto the path and is not followed, and the second debt from A to B gives no further
// chains.
const std::vector<DebtText> kWorkedLedger = {
    {"A", 500, "B"}, {"A", 300, "K"}, {"B", 200, "D"}, {"B", 100, "E"},
    {"K", 400, "D"}, {"D", 50, "F"},  {"D", 70, "A"},  {"A", 90, "B"},
};

TEST_F(SearchTest, WorkedExample) {
  load(kWorkedLedger);
  // The chain found last is listed first: the path through K comes from A's second debt, so it
  // stands ahead of the two through B.
  EXPECT_EQ(search("A", 1000), (Listing{"F D K A 50", "E B A 100", "F D B A 50"}));
  EXPECT_EQ(walk("A", 1000), (Listing{"F D K A 50", "E B A 100", "F D B A 50"}));
}

TEST_F(SearchTest, PostingTheWorkedExampleChain) {
  load(kWorkedLedger);
  search("A", 1000);
  // Entry 0 is the first chain listed, F D K A with sum 50. Its debts drop from 300 to 250, 400 to
  // 350 and 50 to 0, and go to the head one by one starting from A's, so D's debt to F ends up
  // first. The other five keep their order.
  ASSERT_TRUE(post_offset(ledger_, chains_.path(chains_.entry(0)), 50));
  EXPECT_EQ(ledger_text(), (std::vector<std::string>{"D,0,F", "K,350,D", "A,250,K", "A,500,B",
                                                     "B,200,D", "B,100,E", "D,70,A", "A,90,B"}));
}

TEST_F(SearchTest, EdgeCases) {
  const struct {
    const char* what;
    std::vector<DebtText> debts;
    ledger::amount limit;
    // The expected listing, last found first. An empty one means that no path ended at a firm
    // without debts: a firm whose debts all lead back onto the path still owes, so no chain ends
    // there.
    Listing chains;
  } cases[] = {
      {"start owes nothing", {{"B", 5, "C"}}, 100, {}},
      {"start unknown", {}, 100, {}},
      {"creditors that owe nothing", {{"A", 5, "B"}, {"A", 500, "C"}}, 100, {"C A 100", "B A 5"}},
      {"cycle back to the start", {{"A", 5, "B"}, {"B", 5, "A"}, {"B", 3, "C"}}, 100, {"C B A 3"}},
      {"cycle away from the start", {{"A", 5, "B"}, {"B", 5, "K"}, {"K", 5, "B"}}, 100, {}},
      {"self-debt is a dead end", {{"A", 5, "B"}, {"B", 5, "B"}}, 100, {}},
      {"start owing itself only", {{"A", 5, "A"}}, 100, {}},
      {"parallel debts: the first gives the sum",
       {{"A", 9, "B"}, {"A", 4, "B"}, {"B", 100, "C"}},
       100,
       {"C B A 9"}},
      {"identical debts", {{"A", 7, "B"}, {"A", 7, "B"}}, 100, {"B A 7"}},
      {"zero limit", {{"A", 5, "B"}}, 0, {"B A 0"}},
      {"negative limit", {{"A", 5, "B"}, {"B", 3, "C"}}, -4, {"C B A -4"}},
      {"zero debt", {{"A", 5, "B"}, {"B", 0, "C"}}, 100, {"C B A 0"}},
      {"negative debt", {{"A", -5, "B"}}, 100, {"B A -5"}},
      {"equal amounts", {{"A", 100, "B"}}, 100, {"B A 100"}},
      {"a firm with a zero debt still owes",
       {{"A", 5, "B"}, {"B", 0, "C"}, {"A", 5, "C"}},
       100,
       {"C A 5", "C B A 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ChainTable chains;
    // All cases run in one test body and share the fixture, so names, debts and chains are emptied
    // before each load. Debts left from an earlier case would add chains to the next.
    names_ = names;
    ledger_ = ledger;
    chains_.clear_chains();
    load(c.debts);
    EXPECT_EQ(search("A", c.limit), c.chains);
    EXPECT_EQ(walk("A", c.limit), c.chains);
  }
}

TEST_F(SearchTest, APathOfAHundredThousandFirmsNeedsNoMachineStack) {
  const int length = 100'000;
  // The debts link F0 to F100000, one firm more than there are debts, in a single line. A search
  // that recursed once per firm would need a hundred thousand nested calls here.
  for (int i = 0; i < length; ++i)
    ledger_.append_debt({names_.intern(firm("F", i)), 1, names_.intern(firm("F", i + 1))});
  const Listing found = search("F0", 10);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(chains_.length(chains_.entry(0)), static_cast<std::size_t>(length + 1));
}

TEST_F(SearchTest, TheStopCheckCanEndALongSearch) {
  // 8 levels of 6: 6^8 chains, far more than are searched before the first check.
  std::vector<DebtText> debts;
  // Level 0 has the single firm S, the other levels six firms each, and each firm owes all six of
  // the next level. That makes only 6 + 7 * 36 = 258 debts for 6^8 chains.
  for (int level = 0; level < 8; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 6); ++from)
      for (int to = 0; to < 6; ++to)
        debts.push_back(
            {level == 0 ? std::string("S") : firm("L", level, from), 1, firm("L", level + 1, to)});
  load(debts);
  const std::optional<ledger::FirmId> s = names_.find("S");
  ASSERT_TRUE(s.has_value());
  const ledger::FirmId start = *s;
  int checks = 0;
  std::vector<std::size_t> counts;  // chains found, as each check saw it
  EXPECT_THROW(find_chains(ledger_, names_.size(), start, 5, chains_,
                           [&](std::size_t found) {
                             // The count is stored before the throw, so the third check leaves its
                             // number too. Exactly three counts then show that the check was not
                             // called again after it threw.
                             counts.push_back(found);
                             if (++checks == 3) throw zachet::BreakStop{};
                           }),
               zachet::BreakStop);
  // 1,679,616 is 6^8, the full number of chains; staying below it shows that the search ended
  // early.
  EXPECT_LT(chains_.size(), 1'679'616u);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_GT(counts.back(), 0u);
}

// The search as written out step by step: recursive, with copied paths and a
// scan of the chain table. Slow, but obviously right.
class ReferenceSearch {
 public:
  struct Chain {
    std::vector<int> names;  // front first
    int sum;
  };
  // Keeps its own copy of the debts.
  ReferenceSearch(const std::vector<std::array<int, 3>>& debts) : debts_(debts) {}

  std::vector<Chain> run(int start, int limit) {
    table_.clear();
    find({start}, start, limit);
    return {table_.rbegin(), table_.rend()};  // recorded last first
  }

 private:
  // Here x is the firm at the front of path and m the smallest of the limit and the debts followed
  // so far. No firm enters a path twice, so the recursion goes no deeper than the number of firms.
  void find(const std::vector<int>& path, int x, int m) {
    bool owes = false;
    for (const auto& d : debts_) {
      if (d[0] != x) continue;
      // Set before the test for firms already on the path, so that a firm owing only such firms
      // still counts as owing and its path is dropped, not recorded.
      owes = true;
      const int m2 = std::min(m, d[1]);
      if (std::find(path.begin(), path.end(), d[2]) != path.end()) continue;
      std::vector<int> longer = {d[2]};
      longer.insert(longer.end(), path.begin(), path.end());
      find(longer, d[2], m2);
    }
    // Only a firm that owes nothing ends a chain, and the start alone is not one.
    if (owes || path.size() == 1) return;
    // The first recording of a list of names keeps its sum. With A owing B 9 and then 4, and B
    // owing C 100, C B A is met with 9 and again with 4, and the second is dropped.
    for (const Chain& c : table_)
      if (c.names == path) return;
    table_.push_back({path, m});
  }

  std::vector<std::array<int, 3>> debts_;
  std::vector<Chain> table_;  // in the order recorded
};

// Posting as written out: scan from the head for each pair.
void reference_post(std::vector<std::array<int, 3>>& ledger, const std::vector<int>& names,
                    int sum) {
  // Names run front first, so the loop begins at the start firm: for F D K A the pairs are A to K,
  // K to D, D to F. The last pair handled ends at the head.
  for (std::size_t i = names.size() - 1; i > 0; --i) {
    const int d = names[i], k = names[i - 1];
    auto it = std::find_if(ledger.begin(), ledger.end(),
                           [&](const auto& e) { return e[0] == d && e[2] == k; });
    // The amount is read before the erase, which invalidates the iterator. The debt must exist,
    // which holds for a chain found in this same ledger; there is no test for the end.
    const int a = (*it)[1];
    ledger.erase(it);
    ledger.insert(ledger.begin(), {d, static_cast<ledger::amount>(a - sum), k});
  }
}

TEST_F(SearchTest, AgreesWithTheReferenceOnRandomLedgers) {
  // A fixed seed draws the same ledgers on each run, so the round in the trace is enough to find a
  // failure again.
  std::mt19937 random(20261222);
  int ledgers_with_chains = 0;
  // The first half of the rounds has few repeated debts; the second half is
  // full of identical and parallel ones, where the search follows only the
  // first debt of a firm to each creditor.
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const testing::RandomLedger made = testing::random_ledger(random, round < 2000 ? 1 : 4);
    const int firms = made.firms;
    const std::vector<std::array<int, 3>>& debts = made.debts;
    const int start = made.start;
    const int limit = made.limit;

    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ChainTable chains;
    std::vector<ledger::FirmId> ids;
    // Interned in number order on an empty table, so that firm f has index f; the comparisons
    // below set n.index directly against the reference's numbers.
    for (int f = 0; f < firms; ++f) ids.push_back(names.intern("f" + std::to_string(f)));
    for (const auto& d : debts)
      ledger.append_debt({ids[static_cast<std::size_t>(d[0])], static_cast<ledger::amount>(d[1]),
                          ids[static_cast<std::size_t>(d[2])]});
    find_chains(ledger, names.size(), ids[static_cast<std::size_t>(start)],
                static_cast<ledger::amount>(limit), chains, {});

    const auto expected = ReferenceSearch(debts).run(start, limit);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same k.
    ASSERT_EQ(chains.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE("chain " + std::to_string(k));
      std::vector<int> got;
      chains.for_each_name(chains.entry(k),
                           [&](ledger::FirmId n) { got.push_back(static_cast<int>(n.index)); });
      ASSERT_EQ(got, expected[k].names);
      ASSERT_EQ(*chains.chain_sum(chains.entry(k)), expected[k].sum);
    }
    // With no chains there is nothing to pick, and the remainder by zero below would be undefined.
    if (expected.empty()) continue;
    ++ledgers_with_chains;

    // Posting a random chain gives the reference's ledger (when it fits the range).
    const std::size_t pick = random() % expected.size();
    auto reference = debts;
    bool fits = true;
    // Works out beforehand whether all new amounts stay within -32768 to 32767. A chain names no
    // firm twice, so its pairs are different debts and can be tested against the unchanged ledger.
    for (std::size_t i = expected[pick].names.size() - 1; i > 0; --i) {
      const int d = expected[pick].names[i], k = expected[pick].names[i - 1];
      const auto it = std::find_if(reference.begin(), reference.end(),
                                   [&](const auto& e) { return e[0] == d && e[2] == k; });
      const int after = (*it)[1] - expected[pick].sum;
      fits = fits && after >= -32768 && after <= 32767;
    }
    ASSERT_EQ(post_offset(ledger, chains.path(chains.entry(pick)),
                          static_cast<ledger::amount>(expected[pick].sum)),
              fits);
    // When the amounts do not fit, the reference stays as it was, so the comparison below also
    // checks that a refused posting left the ledger alone.
    if (fits) reference_post(reference, expected[pick].names, expected[pick].sum);
    std::vector<std::array<int, 3>> got;
    ledger.list_debts([&](const ledger::Debt& f) {
      got.push_back({static_cast<int>(f.debtor.index), f.sum, static_cast<int>(f.creditor.index)});
      return true;
    });
    ASSERT_EQ(got, reference);
  }
  EXPECT_GT(ledgers_with_chains, 500);  // the random ledgers do exercise the search
}

// The walk that keeps no chain meets exactly the table's chains in the
// table's order, with the same sums and totals: on the same random ledgers,
// then on denser ones with a firm that owes nothing, where chains are many.
TEST(ListingOrderWalk, MeetsTheTablesChainsInItsOrder) {
  std::mt19937 random(20261222);
  int ledgers_with_an_order = 0;  // two chains or more
  for (int round = 0; round < 6000; ++round) {
    const bool dense = round >= 4000;
    // Few repeated debts, then many, in either half.
    SCOPED_TRACE("round " + std::to_string(round));
    // Rounds 0 to 1999 and 4000 to 4999 pass 1, rounds 2000 to 3999 and 5000 to 5999 pass 4.
    const int repeats = (dense ? round < 5000 : round < 2000) ? 1 : 4;
    testing::RandomLedger made = testing::random_ledger(random, repeats, dense ? 30 : 15);
    if (dense)  // the last firm owes nothing, so that chains end there
      std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    std::vector<ledger::FirmId> ids;
    for (int f = 0; f < made.firms; ++f) ids.push_back(names.intern(firm("f", f)));
    const auto id = [&](int f) { return ids[static_cast<std::size_t>(f)]; };
    for (const auto& d : made.debts)
      ledger.append_debt({id(d[0]), static_cast<ledger::amount>(d[1]), id(d[2])});
    const auto limit = static_cast<ledger::amount>(made.limit);
    ChainTable chains;
    const SearchTotals recorded =
        find_chains(ledger, names.size(), id(made.start), limit, chains, {});

    std::size_t k = 0;
    const SearchTotals walked = for_each_chain_in_listing_order(
        ledger, names.size(), id(made.start), limit,
        [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
          // The lambda returns a bool, so a fatal assertion, which returns nothing, cannot be used
          // here. The return below ends the walk before an entry past the table's end is read.
          EXPECT_LT(k, chains.size());
          if (k >= chains.size()) return false;
          std::vector<ledger::FirmId> table_path;
          chains.for_each_name(chains.entry(k), [&](ledger::FirmId n) { table_path.push_back(n); });
          EXPECT_TRUE(std::equal(path.rbegin(), path.rend(), table_path.begin(), table_path.end()))
              << "chain " << k;
          EXPECT_EQ(sum, *chains.chain_sum(chains.entry(k))) << "chain " << k;
          ++k;
          return true;
        });
    // The visit catches a chain too many; this catches a walk that ended too soon.
    ASSERT_EQ(k, chains.size());
    ASSERT_EQ(walked.chains, recorded.chains);
    ASSERT_EQ(walked.names, recorded.names);
    // Order can only be wrong with two chains or more, so only those ledgers count towards the
    // minimum checked at the end.
    ledgers_with_an_order += k >= 2;
  }
  EXPECT_GT(ledgers_with_an_order, 250);
}

TEST(ListingOrderWalk, EndsWhenTheVisitSaysSo) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  const ledger::FirmId a = names.intern("A");
  for (int i = 0; i < 10; ++i) ledger.append_debt({a, 5, names.intern(firm("C", i))});
  int visits = 0;
  const SearchTotals totals = for_each_chain_in_listing_order(
      ledger, names.size(), a, 100,
      [&](std::span<const ledger::FirmId>, ledger::amount) { return ++visits < 3; });
  // The visit answers true, true, then false on its third call, so seven of the ten one-debt
  // chains are left unvisited.
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(totals.chains, 3u);  // the last one visited included
}

TEST_F(SearchTest, PostingRefusesAnAmountOutOfRangeAndChangesNothing) {
  // The first debt alone would fit, -32000 + 32000 = 0, but the second would become 32000 + 32000
  // = 64000. The unchanged ledger shows that the first is not rewritten before the second is found
  // not to fit.
  load({{"A", -32000, "B"}, {"B", 32000, "C"}});
  search("A", -1000);  // chain C B A with sum -32000
  const auto before = ledger_text();
  EXPECT_FALSE(post_offset(ledger_, chains_.path(chains_.entry(0)), -32000));
  EXPECT_EQ(ledger_text(), before);
}

TEST_F(SearchTest, PostingOddChains) {
  load({{"A", 5, "B"}, {"A", 5, "B"}, {"A", 8, "C"}});
  // These chains are built by hand and not recorded, since posting takes just a path and a sum.
  // All of the longer ones share this one-name chain as their tail.
  const ChainId alone = chains_.extend(std::nullopt, names_.intern("A"));
  EXPECT_TRUE(post_offset(ledger_, chains_.path(alone), 3));  // one name: nothing to rewrite
  const ChainId unknown = chains_.extend(alone, names_.intern("Z"));
  EXPECT_FALSE(post_offset(ledger_, chains_.path(unknown), 3));  // no such debt
  // Of the two identical debts only the first is reduced, 5 - 5 = 0, and it stays in the ledger
  // with a zero sum.
  const ChainId two = chains_.extend(alone, names_.intern("B"));
  EXPECT_TRUE(post_offset(ledger_, chains_.path(two), 5));
  EXPECT_EQ(ledger_text(), (std::vector<std::string>{"A,0,B", "A,5,B", "A,8,C"}));
  EXPECT_TRUE(post_offset(ledger_, chains_.path(two), 0));  // a zero sum still moves the debt
  EXPECT_EQ(ledger_text(), (std::vector<std::string>{"A,0,B", "A,5,B", "A,8,C"}));
  const ChainId other = chains_.extend(alone, names_.intern("C"));
  // A negative sum raises the debt, 8 + 2 = 10, and moves it from the end to the head.
  EXPECT_TRUE(post_offset(ledger_, chains_.path(other), -2));
  EXPECT_EQ(ledger_text(), (std::vector<std::string>{"A,10,C", "A,0,B", "A,5,B"}));
}

}  // namespace
}  // namespace zachet::offset
