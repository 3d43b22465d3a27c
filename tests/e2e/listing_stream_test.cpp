// The built program's listing read through a pipe while its search goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/fact_text.h"

extern char** environ;

namespace zachet::e2e {
namespace {

// Every debt of these ledgers is of 5.
using testing::fact_of;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// S owes Z, who owes nothing, and C0 of thirteen firms that all owe each
// other: the listing meets S to Z first, then searches the thirteen for
// a minute or more without finding another chain.
std::string slow_ledger() {
  const auto firm = [](int i) {
    std::string name = "C";
    name += std::to_string(i);
    return name;
  };
  std::string ledger = fact_of("S", "C0");
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j)
      if (i != j) ledger += fact_of(firm(i), firm(j));
  return ledger + fact_of("S", "Z");
}

// The first line comes while the search goes on, not with the end of the
// listing or of a block: a reader such as `head -1` is not kept waiting.
TEST(ListingStream, TheFirstLineComesWhileTheSearchGoesOn) {
  std::string pattern = (fs::temp_directory_path() / "zachet-stream-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string ledger = (dir / "slow.txt").string();
  std::ofstream(ledger, std::ios::binary) << slow_ledger();

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const char* argv[] = {ZACHET_PROGRAM, "list", "-f", ledger.c_str(), "S", "1000", nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(spawned, 0);

  // Far longer than the program waits before it writes what it has.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string got;
  while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  const bool still_searching = waitpid(pid, &status, WNOHANG) == 0;
  if (still_searching) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  EXPECT_EQ(got, "1\t5\tZ\tS\n");
  EXPECT_TRUE(still_searching);
}

}  // namespace
}  // namespace zachet::e2e
