/*
 * Checks how exit_status maps a run-time error number or a signal to an exit status.
 */
#include "base/exit_status.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

namespace zachet {
namespace {

TEST(ExitStatus, ARunTimeErrorEndsWithItsNumberModulo256) {
  // 2001 is 7 * 256 + 209, so it ends with 209.
  const struct {
    std::uint16_t number;
    int status;
  } cases[] = {{2001, 209}, {1027, 3}, {1003, 235}, {1007, 239}, {1101, 77}, {1109, 85}};
  for (const auto& c : cases)
    EXPECT_EQ(exit_status::of_run_time_error(c.number), c.status) << c.number;
}

TEST(ExitStatus, ASignalEndsWith128AndItsNumber) {
  EXPECT_EQ(exit_status::of_signal(SIGTERM), 128 + SIGTERM);
  EXPECT_EQ(exit_status::of_signal(SIGHUP), 129);
}

}  // namespace
}  // namespace zachet
