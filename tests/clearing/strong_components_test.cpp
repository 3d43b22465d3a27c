/*
 * Checks the component numbers of strong_components against a plain transitive closure of the same
 * arcs. expect_components packs an arc list with adjacency, runs the function under test, and
 * compares its numbers for each pair of nodes with the answer of reaches. The closure costs cubic
 * time, so it serves the small and the random graphs; the line of a million nodes is checked by
 * its count and its end numbers instead.
 */
#include "clearing/strong_components.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace zachet::clearing {
namespace {

using Arcs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Adjacency adjacency(std::uint32_t node_count, const Arcs& arcs) {
  Adjacency graph;
  graph.first_out.assign(node_count + 1, 0);
  // Counts go one slot to the right, so that the running sum leaves v's targets between
  // first_out[v] and first_out[v + 1]. With 3 nodes and one arc each from 0, 1 and 2, the counts 0
  // 1 1 1 become 0 1 2 3.
  for (const auto& arc : arcs) ++graph.first_out[arc.first + 1];
  for (std::uint32_t v = 0; v < node_count; ++v) graph.first_out[v + 1] += graph.first_out[v];
  // Write positions are a copy, as first_out must keep the starts.
  std::vector<std::uint32_t> next(graph.first_out.begin(), graph.first_out.end() - 1);
  graph.targets.resize(arcs.size());
  for (const auto& arc : arcs) graph.targets[next[arc.first]++] = arc.second;
  return graph;
}

// Which nodes reach which, by closing the arcs transitively.
std::vector<std::vector<bool>> reaches(std::uint32_t n, const Arcs& arcs) {
  std::vector<std::vector<bool>> r(n, std::vector<bool>(n, false));
  for (std::uint32_t v = 0; v < n; ++v) r[v][v] = true;
  for (const auto& arc : arcs) r[arc.first][arc.second] = true;
  // The middle node k has to be the outermost loop: only then does one pass find paths of any
  // length.
  for (std::uint32_t k = 0; k < n; ++k)
    for (std::uint32_t i = 0; i < n; ++i)
      if (r[i][k])
        for (std::uint32_t j = 0; j < n; ++j)
          if (r[k][j]) r[i][j] = true;
  return r;
}

// Two nodes share a component exactly when each reaches the other, and a
// component comes before every component that reaches it.
void expect_components(std::uint32_t n, const Arcs& arcs) {
  const StrongComponents found = strong_components(adjacency(n, arcs));
  const auto r = reaches(n, arcs);
  ASSERT_EQ(found.of_node.size(), n);
  std::vector<bool> used(found.count, false);
  for (std::uint32_t u = 0; u < n; ++u) {
    ASSERT_LT(found.of_node[u], found.count);
    used[found.of_node[u]] = true;
    for (std::uint32_t v = 0; v < n; ++v) {
      EXPECT_EQ(found.of_node[u] == found.of_node[v], r[u][v] && r[v][u]) << u << " " << v;
      if (r[u][v] && !r[v][u]) {
        EXPECT_GT(found.of_node[u], found.of_node[v]) << u << " " << v;
      }
    }
  }
  for (std::uint32_t c = 0; c < found.count; ++c) EXPECT_TRUE(used[c]) << "component " << c;
}

TEST(StrongComponents, SmallGraphs) {
  expect_components(0, {});
  expect_components(3, {});
  expect_components(3, {{0, 1}, {1, 2}, {2, 0}});
  expect_components(4, {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 2}});
  expect_components(5, {{0, 0}, {0, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 3}, {3, 4}, {0, 1}});
}

TEST(StrongComponents, RandomGraphsAgreeWithReachability) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    const auto n = static_cast<std::uint32_t>(1 + random() % 20);
    Arcs arcs;
    const auto m = static_cast<std::uint32_t>(random() % (3 * n));
    for (std::uint32_t a = 0; a < m; ++a)
      arcs.push_back(
          {static_cast<std::uint32_t>(random() % n), static_cast<std::uint32_t>(random() % n)});
    expect_components(n, arcs);
    // An ASSERT in expect_components leaves only that function, so the loop itself must stop at
    // the first bad graph.
    if (HasFailure()) return;
  }
}

TEST(StrongComponents, AMillionFirmsInALineNeedNoDeepRecursion) {
  constexpr std::uint32_t n = 1'000'000;
  Arcs path;
  for (std::uint32_t v = 0; v + 1 < n; ++v) path.push_back({v, v + 1});
  StrongComponents found = strong_components(adjacency(n, path));
  EXPECT_EQ(found.count, n);
  EXPECT_EQ(found.of_node[0], n - 1);  // reaches all the others: numbered last
  EXPECT_EQ(found.of_node[n - 1], 0u);

  path.push_back({n - 1, 0});
  found = strong_components(adjacency(n, path));
  EXPECT_EQ(found.count, 1u);
}

}  // namespace
}  // namespace zachet::clearing
