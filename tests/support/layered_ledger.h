#pragma once

#include <array>
#include <random>
#include <vector>

namespace zachet::testing {

// `levels` levels of `width` firms below the start (firm 0), every firm of a
// level owing every firm of the next, each debt {debtor, sum, creditor};
// then `noise` random debts among all firms but the last level's: cycles,
// self debts, repeats, zero and negative sums. Large enough for a search to
// be split between threads.
inline std::vector<std::array<int, 3>> layered_debts(std::mt19937& random, int levels, int width,
                                                     int noise) {
  std::vector<std::array<int, 3>> debts;
  const auto firm = [width](int level, int i) {
    return level == 0 ? 0 : 1 + (level - 1) * width + i;
  };
  for (int level = 0; level < levels; ++level)
    for (int from = 0; from < (level == 0 ? 1 : width); ++from)
      for (int to = 0; to < width; ++to)
        debts.push_back(
            {firm(level, from), static_cast<int>(random() % 900) + 1, firm(level + 1, to)});
  const int firms = 1 + levels * width;
  for (int i = 0; i < noise; ++i) {
    const int from = static_cast<int>(random() % static_cast<unsigned>(firms - width));
    const int to = static_cast<int>(random() % static_cast<unsigned>(firms));
    debts.insert(debts.begin() + static_cast<long>(random() % debts.size()),
                 {from, static_cast<int>(random() % 200) - 50, to});
  }
  return debts;
}

}  // namespace zachet::testing
