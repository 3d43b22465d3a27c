#include "ledger/firm_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zachet::ledger {
namespace {

// Names of every length up to 40 that differ from each other in one byte
// only, at every place: each is a firm of its own, numbered as first met,
// and stays so while the table grows many times over.
TEST(FirmNames, NamesDifferingInOneByteAnywhereStayApart) {
  std::vector<std::string> made;
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string base(length, 'a');
    made.push_back(base);
    for (std::size_t at = 0; at < length; ++at)
      for (const char c : {'b', '\0', '\xFF'}) {
        std::string name = base;
        name[at] = c;
        made.push_back(name);
      }
  }
  FirmNames names;
  for (std::uint32_t id = 0; id < made.size(); ++id)
    ASSERT_EQ(names.intern(made[id]).index, id) << made[id];
  ASSERT_EQ(names.size(), made.size());
  for (std::uint32_t id = 0; id < made.size(); ++id) {
    EXPECT_EQ(names.intern(made[id]).index, id);
    EXPECT_EQ(names.text(FirmId{id}), made[id]);
    const std::optional<FirmId> found = names.find(made[id]);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->index, id);
  }
  EXPECT_EQ(names.size(), made.size());
  EXPECT_FALSE(names.find(std::string(41, 'a')).has_value());
  EXPECT_FALSE(names.find("ac").has_value());
}

// Lookups prefetched in a batch find what plain ones find, before and
// after the names they ask for exist.
TEST(FirmNames, PrefetchedLookupsFindTheSameFirms) {
  FirmNames names;
  std::vector<std::string> made;
  for (int i = 0; i < 5000; ++i) made.push_back("firm " + std::to_string(i * 7919 % 5000));
  std::vector<std::uint64_t> hashes;
  for (const std::string& name : made) hashes.push_back(FirmNames::hash(name));
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < made.size(); i += 64) {
      const std::size_t count = std::min<std::size_t>(64, made.size() - i);
      names.prefetch(hashes.data() + i, count);
      for (std::size_t k = i; k < i + count; ++k)
        ASSERT_EQ(names.intern(made[k], hashes[k]).index, k) << made[k];
    }
  }
  EXPECT_EQ(names.size(), made.size());
}

}  // namespace
}  // namespace zachet::ledger
