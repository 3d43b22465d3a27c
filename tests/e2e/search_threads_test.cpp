// The threads the built program starts for a listing: as many as the CPUs
// it may use, and all of them within a bounded address space.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_session.h"
#include "e2e/unsanitized_program.h"
#include "support/fact_text.h"

namespace zachet::e2e {
namespace {

// 30 firms that each owe every other and Z, who owes nothing: the listing
// never ends within a test.
std::string endless_listing_ledger() {
  const auto name = [](int i) { return (i < 10 ? "F0" : "F") + std::to_string(i); };
  std::string ledger;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j)
      if (i != j) ledger += testing::fact_text(name(i), 100, name(j));
    ledger += testing::fact_text(name(i), 100, "Z");
  }
  return ledger;
}

// The first CPU this process may run on.
int first_cpu() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) return cpu;
  return 0;
}

class SearchThreadsRun : public CommandFolderTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommandFolderTest::SetUp());
    write("db.txt", endless_listing_ledger());
  }
  // The threads of `zachet list F00 100`, started through `prefix`, once it
  // has written its first 64 KiB: by then its workers are running. -1 when
  // it ended before.
  int threads_while_listing(const std::vector<std::string>& prefix,
                            const std::string& program = ZACHET_PROGRAM) const {
    std::vector<std::string> argv = {
        "sh",
        "-c",
        "cd \"$1\" || exit 99\n"
        "program=$2\n"
        "shift 2\n"
        "rm -f out && mkfifo out\n"
        "\"$@\" \"$program\" list F00 100 > out 2> err &\n"
        "pid=$!\n"
        "{ head -c 65536 > /dev/null; grep '^Threads:' /proc/$pid/status; kill $pid;"
        "  cat > /dev/null; } < out\n"
        // The shell's own word on the job it killed is no line of the program's.
        "{ wait $pid; } 2> /dev/null\n"
        "cat err >&2\n",
        "sh",
        dir_.string(),
        program};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    const ProcessResult result = run_process(argv);
    std::istringstream lines(result.out);
    std::string label;
    int threads = -1;
    lines >> label >> threads;
    EXPECT_EQ(result.err, "");
    if (label != "Threads:") return -1;
    return threads;
  }
};

// One CPU to run on is one thread, whatever the machine has; the setting
// still wins over the mask.
TEST_F(SearchThreadsRun, AsManyAsTheCpusTheProcessMayUse) {
  const std::string cpu = std::to_string(first_cpu());
  EXPECT_EQ(threads_while_listing({"env", "-u", "ZACHET_THREADS", "taskset", "-c", cpu}), 1);
  // The calling thread and two workers.
  EXPECT_EQ(threads_while_listing({"env", "ZACHET_THREADS=2", "taskset", "-c", cpu}), 3);
}

// Each thread that met a busy allocator used to get an arena of its own,
// reserving 64 MiB of address space: under a 2 GiB limit fewer than half of
// 64 workers could start. Now all of them start.
TEST_F(SearchThreadsRun, TheMostThreadsFitASmallAddressSpace) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  EXPECT_EQ(
      threads_while_listing(
          {"env", "ZACHET_THREADS=64", "prlimit", "--as=2147483648", "--stack=8388608"}, *program),
      65);
}

}  // namespace
}  // namespace zachet::e2e
