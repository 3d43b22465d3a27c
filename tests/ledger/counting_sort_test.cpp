/*
 * Sorts items by group in two passes over the same sequence: count each one, call end_counting for
 * the total, then place each to get its slot.
 */
#include "ledger/counting_sort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zachet::ledger {
namespace {

struct Item {
  std::size_t group;
  char name;
};

TEST(CountingSort, GroupsInOrderOfComingWithEmptyGroupsBetween) {
  const std::vector<Item> items = {{2, 'a'}, {0, 'b'}, {2, 'c'}, {4, 'd'}, {0, 'e'}, {2, 'f'}};
  CountingSort<std::uint32_t> sort(5);
  for (const Item& item : items) sort.count(item.group);
  std::string sorted(sort.end_counting(), '?');
  for (const Item& item : items) sorted[sort.place(item.group)] = item.name;
  EXPECT_EQ(sorted, "beacfd");
  // Checked after placing, so place must leave group beginnings intact: group 2 spans slots 2 to
  // 5, while group 1, from 2 to 2, is empty.
  EXPECT_EQ(sort.starts(), (std::vector<std::uint32_t>{0, 2, 2, 5, 5, 6}));
}

TEST(CountingSort, NoItemsGiveEmptyGroups) {
  CountingSort<std::size_t> sort(2);
  EXPECT_EQ(sort.end_counting(), 0u);
  EXPECT_EQ(sort.take_starts(), (std::vector<std::size_t>{0, 0, 0}));
  CountingSort<std::size_t> none(0);
  EXPECT_EQ(none.end_counting(), 0u);
}

}  // namespace
}  // namespace zachet::ledger
