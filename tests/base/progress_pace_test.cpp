/*
 * Moves a hand-set clock past one ProgressPace and checks which readings are due; the readings
 * share its state, so their order matters.
 */
#include "base/progress_pace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zachet {
namespace {

using std::chrono::milliseconds;

TEST(ProgressPace, NothingInTheFirstHalfSecondThenAQuarterSecondApart) {
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  auto now = start;
  ProgressPace pace([&] { return now; });
  // A late reading (3000) times the next one from itself.
  const struct {
    // After the due reading at 500 the next comes at 500 + 250, so 749 is too early.
    int at_ms;  // since the start
    bool due;
  } readings[] = {
      {0, false},   {499, false}, {500, true},  {501, false},  {749, false}, {750, true},
      {999, false}, {1000, true}, {3000, true}, {3249, false}, {3250, true}, {3250, false},
  };
  for (const auto& r : readings) {
    SCOPED_TRACE(r.at_ms);
    now = start + milliseconds(r.at_ms);
    EXPECT_EQ(pace.due(), r.due);
  }
}

}  // namespace
}  // namespace zachet
