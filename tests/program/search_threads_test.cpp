#include "program/search_threads.h"

#include <gtest/gtest.h>

namespace zachet::program {
namespace {

TEST(SearchThreads, TheCoresOrTheSetting) {
  const struct {
    const char* what;
    unsigned cores;
    const char* setting;
    std::optional<std::size_t> threads;
  } cases[] = {
      {"every core", 8, nullptr, 8},
      {"cores unknown", 0, nullptr, 1},
      {"an empty setting counts as none", 8, "", 8},
      {"fewer than the cores", 8, "2", 2},
      {"more than the cores", 2, "16", 16},
      {"one", 8, "1", 1},
      {"leading zeros", 8, "04", 4},
      {"zero", 8, "0", std::nullopt},
      {"negative", 8, "-3", std::nullopt},
      {"a minus zero", 8, "-0", std::nullopt},
      {"with a blank", 8, " 4", std::nullopt},
      {"with text after", 8, "4x", std::nullopt},
      {"a fraction", 8, "1.5", std::nullopt},
      {"past 64 bits", 8, "99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(search_threads(c.cores, c.setting), c.threads);
  }
}

}  // namespace
}  // namespace zachet::program
