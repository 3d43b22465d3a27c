/*
 * Checks how many threads a search gets, from the usable CPUs or an explicit setting, and how the
 * usable CPUs follow from the affinity mask and the cgroup quota. The choices are tested on plain
 * numbers, and the quota on a fake root folder holding the process's cgroup file and the cgroup
 * tree. Each quota case builds that root anew, so the order of the cases does not matter. Only the
 * affinity test looks at the running process.
 */
#include "program/search_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace zachet::program {
namespace {

TEST(SearchThreads, TheUsableCpusOrTheSettingUpToTheCap) {
  const struct {
    const char* what;
    std::size_t usable;
    const char* setting;
    // No value means the setting was refused. The cap treats the two sources differently: 192 CPUs
    // are cut down to 64, but a setting of "65" is refused, not reduced. Below the cap a setting
    // may exceed the CPUs, as "16" does on 2.
    std::optional<std::size_t> threads;
  } cases[] = {
      {"every usable CPU", 8, nullptr, 8},
      {"unknown", 0, nullptr, 1},
      {"a large machine gets the cap", 192, nullptr, kMostSearchThreads},
      {"an empty setting counts as none", 8, "", 8},
      {"fewer than the CPUs", 8, "2", 2},
      {"more than the CPUs", 2, "16", 16},
      {"one", 8, "1", 1},
      {"the cap", 8, "64", 64},
      {"leading zeros", 8, "04", 4},
      {"past the cap", 8, "65", std::nullopt},
      {"far past the cap", 192, "100000", std::nullopt},
      {"zero", 8, "0", std::nullopt},
      {"negative", 8, "-3", std::nullopt},
      {"a minus zero", 8, "-0", std::nullopt},
      {"with a blank", 8, " 4", std::nullopt},
      {"with text after", 8, "4x", std::nullopt},
      {"a fraction", 8, "1.5", std::nullopt},
      {"past 64 bits", 8, "99999999999999999999", std::nullopt},
  };
  // Breaks the build if the cap changes, since the cases "64" and "65" sit on either side of it.
  static_assert(kMostSearchThreads == 64, "the cases above name the cap");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(search_threads(c.usable, c.setting), c.threads);
  }
}

TEST(SearchThreads, TheFewerOfTheAffinityAndTheQuota) {
  EXPECT_EQ(usable_cpus(16, std::nullopt), 16u);
  EXPECT_EQ(usable_cpus(16, 3), 3u);
  EXPECT_EQ(usable_cpus(2, 3), 2u);
  // A mask of 0 means unknown, not the smaller number, so the quota decides alone.
  EXPECT_EQ(usable_cpus(0, 3), 3u);  // no mask to be read
  // With neither known the result stays 0, which search_threads() turns into one thread.
  EXPECT_EQ(usable_cpus(0, std::nullopt), 0u);
}

TEST(SearchThreads, TheAffinityIsThisProcesssMask) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  // The expected count is asked of the kernel here, so the test holds on any machine and under a
  // restricted mask.
  EXPECT_EQ(affinity_cpus(), static_cast<std::size_t>(CPU_COUNT(&mask)));
}

// A fake root: its proc/self/cgroup and the files under sys/fs/cgroup.
class CgroupCpuTest : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::string>;  // path under the root: text
  std::optional<std::size_t> limit(const Files& files) const {
    // Files left from the previous case could add a quota to this one, so the whole root goes
    // first.
    std::filesystem::remove_all(root());
    for (const auto& [path, text] : files) {
      std::filesystem::create_directories((root() / path).parent_path());
      testing::ScratchDir::write_file(root() / path, text);
    }
    return cgroup_cpu_limit(root());
  }
  // A folder inside the scratch directory, so that limit() can delete it without deleting the
  // scratch directory itself.
  std::filesystem::path root() const { return dir_.path() / "root"; }
  testing::ScratchDir dir_;
};

constexpr const char* kSelf = "proc/self/cgroup";

TEST_F(CgroupCpuTest, Version2TakesTheSmallestQuotaOnThePath) {
  const struct {
    const char* what;
    Files files;
    // A quota is the first number divided by the second, rounded up: 30001 / 10000 is just over 3
    // and gives 4. The smallest over the path counts, so 3, 1 and 8 CPUs on the way down give 1.
    // No value means no quota. The last case spoils each level differently: a word, a lone number,
    // a zero quota, a zero period and a negative quota.
    std::optional<std::size_t> cpus;
  } cases[] = {
      {"no quota", {{kSelf, "0::/a/b\n"}, {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}}, {}},
      {"two CPUs", {{kSelf, "0::/a/b\n"}, {"sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"}}, 2},
      {"a part of a CPU rounds up to one",
       {{kSelf, "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
       1},
      {"1.5 CPUs round up to two",
       {{kSelf, "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
       2},
      {"another period", {{kSelf, "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "30001 10000\n"}}, 4},
      {"a parent's quota holds for the child",
       {{kSelf, "0::/a/b\n"},
        {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"},
        {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
       3},
      {"the smallest on the way",
       {{kSelf, "0::/a/b/c\n"},
        {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"},
        {"sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"},
        {"sys/fs/cgroup/a/b/c/cpu.max", "800000 100000\n"}},
       1},
      {"a sibling's quota is not ours",
       {{kSelf, "0::/a/b\n"}, {"sys/fs/cgroup/a/c/cpu.max", "100000 100000\n"}},
       {}},
      {"the namespace's root, as in a container",
       {{kSelf, "0::/\n"}, {"sys/fs/cgroup/cpu.max", "400000 100000\n"}},
       4},
      {"a path the container cannot see bounds nothing below its root",
       {{kSelf, "0::/../elsewhere\n"},
        {"sys/fs/cgroup/cpu.max", "200000 100000\n"},
        {"sys/fs/cgroup/elsewhere/cpu.max", "100000 100000\n"}},
       2},
      {"no cgroup file", {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, {}},
      {"what cannot be read bounds nothing",
       {{kSelf, "0::/a/b/c/d/e\n"},
        {"sys/fs/cgroup/a/cpu.max", "lots 100000\n"},
        {"sys/fs/cgroup/a/b/cpu.max", "100000\n"},
        {"sys/fs/cgroup/a/b/c/cpu.max", "0 100000\n"},
        {"sys/fs/cgroup/a/b/c/d/cpu.max", "100000 0\n"},
        {"sys/fs/cgroup/a/b/c/d/e/cpu.max", "-5 100000\n"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // limit() writes the case's files and only then asks for the quota, so each case sees just its
    // own tree.
    EXPECT_EQ(limit(c.files), c.cpus);
  }
}

TEST_F(CgroupCpuTest, Version1ReadsTheCpuHierarchy) {
  const struct {
    const char* what;
    Files files;
    // Version 1 keeps quota and period in two files, and both are needed; a quota of -1 means
    // none. 250000 over 100000 is 2.5 and rounds up to 3. The controller must be cpu itself:
    // cpuacct and cpuset merely begin with the same letters. In the last case v1 allows 5 CPUs and
    // v2 allows 3, so 3 holds.
    std::optional<std::size_t> cpus;
  } cases[] = {
      {"no quota",
       {{kSelf, "4:cpu,cpuacct:/a\n"},
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       {}},
      {"the hierarchy named by its controllers",
       {{kSelf, "12:pids:/a\n4:cpu,cpuacct:/a\n1:name=systemd:/a\n"},
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "250000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       3},
      {"reached through the cpu folder",
       {{kSelf, "3:cpuacct,cpu:/a\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "100000\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
       1},
      {"a parent's quota, the child's none",
       {{kSelf, "1:cpu:/a/b\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "200000\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu/a/b/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu/a/b/cpu.cfs_period_us", "100000\n"}},
       2},
      {"another controller's files are not the quota",
       {{kSelf, "2:cpuacct:/a\n5:cpuset:/a\n"},
        {"sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
        {"sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       {}},
      {"a quota without its period bounds nothing",
       {{kSelf, "1:cpu:/a\n"}, {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "100000\n"}},
       {}},
      {"the smaller of v1 and v2 where both are mounted",
       {{kSelf, "1:cpu:/a\n0::/b\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "500000\n"},
        {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/b/cpu.max", "300000 100000\n"}},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(limit(c.files), c.cpus);
  }
}

}  // namespace
}  // namespace zachet::program
