#include "base/ordered_parts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace zachet::base {
namespace {

struct Numbered {
  int number = 0;
  int doubled = 0;
};

// Parts come back in the order they were handed on, each worked, and the
// in-order step meets them in that order, on the calling thread and on
// several.
TEST(OrderedParts, GivesThePartsBackInOrderAndPutsThemInOrder) {
  for (const std::size_t threads : {0, 1, 3}) {
    SCOPED_TRACE(threads);
    std::vector<int> in_order;  // the pool's one step at a time writes it
    OrderedParts<Numbered> pool(
        threads, [](Numbered& part, std::size_t) { part.doubled = 2 * part.number; },
        [&](Numbered& part) { in_order.push_back(part.number); });
    std::vector<int> back;
    for (int n = 0; n < 50; ++n) {
      std::unique_ptr<Numbered> part = pool.spare();
      part->number = n;
      pool.hand_on(std::move(part));
      while (std::unique_ptr<Numbered> done = pool.next(false)) {
        EXPECT_EQ(done->doubled, 2 * done->number);
        back.push_back(done->number);
        pool.give_back(std::move(done));
      }
    }
    while (std::unique_ptr<Numbered> done = pool.next(true)) back.push_back(done->number);
    std::vector<int> all(50);
    for (int n = 0; n < 50; ++n) all[static_cast<std::size_t>(n)] = n;
    EXPECT_EQ(back, all);
    EXPECT_EQ(in_order, all);
  }
}

// What a worker or the in-order step throws comes out of next() where its
// part would: the parts before it come back first, and a part whose work
// threw is not put in order. Nothing ends the process.
TEST(OrderedParts, AThrowComesOutOfNextInPlaceOfItsPart) {
  const struct {
    const char* what;
    bool in_work;
  } cases[] = {{"work", true}, {"in order", false}};
  for (const auto& c : cases) {
    for (const std::size_t threads : {0, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      std::vector<int> in_order;
      std::vector<int> back;
      bool thrown = false;
      {
        OrderedParts<Numbered> pool(
            threads,
            [&](Numbered& part, std::size_t) {
              if (c.in_work && part.number == 5) throw std::bad_alloc();
            },
            [&](Numbered& part) {
              if (!c.in_work && part.number == 5) throw std::runtime_error("merge");
              in_order.push_back(part.number);
            });
        for (int n = 0; n < 8; ++n) {
          std::unique_ptr<Numbered> part = pool.spare();
          part->number = n;
          pool.hand_on(std::move(part));
        }
        try {
          while (std::unique_ptr<Numbered> done = pool.next(true)) back.push_back(done->number);
        } catch (const std::bad_alloc&) {
          thrown = c.in_work;
        } catch (const std::runtime_error&) {
          thrown = !c.in_work;
        }
      }  // the workers have stopped
      EXPECT_TRUE(thrown);
      EXPECT_EQ(back, (std::vector<int>{0, 1, 2, 3, 4}));
      for (const int n : in_order) EXPECT_NE(n, 5);
    }
  }
}

}  // namespace
}  // namespace zachet::base
