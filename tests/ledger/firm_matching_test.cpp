/*
 * Pins down which firm names count as alike: folding evens out letter case, ё and the blanks at
 * both ends, and the hash and comparison that take unfolded names must agree with it. On top of
 * that come the bounded edit distance and the search for names to offer in place of one a ledger
 * lacks. Each table row runs under SCOPED_TRACE, so a failure tells its row. Cyrillic literals go
 * through cp, since names are compared as code page 866 bytes.
 */
#include "ledger/firm_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace zachet::ledger {
namespace {

using testing::cp;

TEST(FirmMatching, FoldsCaseYoAndBlanksAtTheEnds) {
  const struct {
    std::string name;
    std::string folded;
  } cases[] = {
      {"ABC xyz", "abc xyz"},
      {cp("АБВГДЕЖЗИЙКЛМНОП"), cp("абвгдежзийклмноп")},
      {cp("РСТУФХЦЧШЩЪЫЬЭЮЯ"), cp("рстуфхцчшщъыьэюя")},
      {cp("Ёлка ёж"), cp("елка еж")},
      {cp(" \tАльфа \t"), cp("альфа")},
      {cp("Аль фа"), cp("аль фа")},  // blanks inside count
      {"\xB3\xC4", "\xB3\xC4"},      // box drawing is no letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folded_firm_name(c.name), c.folded);
    // The hash of the raw name must equal the plain hash of its folded form; otherwise names that
    // fold alike would not meet in a table keyed by hash.
    EXPECT_EQ(folded_name_hash(c.name), FirmNames::hash(c.folded));
    EXPECT_TRUE(fold_alike(c.name, c.folded));
  }
}

// Folding on the stack gives what folding into a string gives, at every
// length; names that differ after folding are told apart.
TEST(FirmMatching, FoldedHashAndLikenessAgreeWithTheFoldedName) {
  for (const std::size_t length : {0, 1, 7, 8, 255, 256, 257, 1000}) {
    SCOPED_TRACE(length);
    // The blank and the tab make the raw name two bytes longer than its folded form: at 255 it is
    // 257 bytes raw and 255 folded.
    const std::string name = " " + std::string(length, '\x80') + "\t";  // А...
    const std::string lower(length, '\xA0');                            // а...
    EXPECT_EQ(folded_name_hash(name), FirmNames::hash(folded_firm_name(name)));
    EXPECT_EQ(folded_name_hash(name), FirmNames::hash(lower));
    EXPECT_TRUE(fold_alike(name, lower));
    EXPECT_FALSE(fold_alike(name, lower + "x"));
    // Length 0 leaves no first letter to change, and substr(1) on an empty string would throw.
    if (length > 0) {
      EXPECT_FALSE(fold_alike(name, "x" + lower.substr(1)));
    }
  }
  const struct {
    std::string a;
    std::string b;
    bool alike;
  } cases[] = {
      {cp("ООО Альфа"), cp("ооо альфа "), true},
      {cp("Ёж"), cp("еж"), true},
      {cp("Альфа"), cp("Аль фа"), false},
      {"", " \t", true},
      {"ab", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(fold_alike(c.a, c.b), c.alike);
    EXPECT_EQ(fold_alike(c.b, c.a), c.alike);
  }
}

TEST(FirmMatching, EditDistanceUpToABound) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;  // at most 2, or 3 for "farther"
  } cases[] = {
      {"", "", 0},        {"abc", "abc", 0},       {"abc", "abd", 1},        {"abc", "ab", 1},
      {"abc", "xabc", 1}, {"abc", "acb", 2},       {"kitten", "sitting", 3}, {"abc", "abcdef", 3},
      {"", "ab", 2},      {"abcdef", "abXdeY", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    // A swap of neighbours counts as two edits (abc, acb). kitten and sitting lie three apart, so
    // with a bound of 2 the answer is 3, one past the bound.
    EXPECT_EQ(edit_distance_up_to(c.a, c.b, 2), c.distance);
    EXPECT_EQ(edit_distance_up_to(c.b, c.a, 2), c.distance);
  }
}

// The names a ledger offers for one it does not have: the nearest first,
// then in the ledger's order; never the name itself, at most three.
TEST(FirmMatching, NearNames) {
  const struct {
    const char* what;
    std::vector<std::string> ledger;
    std::string asked;
    std::vector<std::string> offered;
  } cases[] = {
      {"a blank at the end", {cp("Альфа"), cp("Бета")}, cp("Альфа "), {cp("Альфа")}},
      {"letter case, Cyrillic", {cp("Бета"), cp("АЛЬФА")}, cp("альфа"), {cp("АЛЬФА")}},
      {"yo", {cp("Ёлка")}, cp("елка"), {cp("Ёлка")}},
      {"folded equal before one edit before two",
       {cp("Ромашки"), cp("Ромашка1"), cp("ромашка")},
       cp("Ромашка"),
       {cp("ромашка"), cp("Ромашки"), cp("Ромашка1")}},
      {"ties in ledger order, three at most",
       {"Beta1", "Beta2", "Beta3", "Beta4"},
       "Beta",
       {"Beta1", "Beta2", "Beta3"}},
      {"three edits is too far", {"Gamma"}, "Gxxxa", {}},
      {"the name itself is never offered", {"Delta", "delta"}, "Delta", {"delta"}},
      {"nothing near", {cp("Альфа"), cp("Бета")}, "Nobody", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FirmNames names;
    // Interning numbers the firms as first met, which is the ledger order that settles ties: Beta1
    // to Beta4 are each one edit from Beta, so the first three are offered and Beta4 is dropped.
    for (const std::string& name : c.ledger) names.intern(name);
    std::vector<std::string> offered;
    for (const FirmId firm : near_firm_names(names, c.asked))
      offered.emplace_back(names.text(firm));
    EXPECT_EQ(offered, c.offered);
  }
}

}  // namespace
}  // namespace zachet::ledger
