/*
 * Checks how a memory bound is worked out from the machine's limits and an optional setting, and
 * how the cgroup limit is found by walking up a folder tree. The arithmetic is tested on plain
 * values and the walk on a scratch tree, so neither depends on the machine; the last test alone
 * reads the real limits.
 */
#include "program/memory_bound.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace zachet::program {
namespace {

// The 64-bit type matters: 8192 * kMiB is 8 GiB, more than 32 bits can hold.
constexpr std::uint64_t kMiB = 1 << 20;

TEST(ChainMemoryBound, HalfTheLowestLimitOrTheSetting) {
  const struct {
    const char* what;
    MemoryLimits limits;
    const char* setting;
    // No value means the setting was refused, while SIZE_MAX means nothing bounds the memory. A
    // valid setting replaces the halved limits even when it is higher. 17592186044416 is 2^44, and
    // that many MiB are 2^64 bytes, one more than 64 bits can hold.
    std::optional<std::size_t> bound;
  } cases[] = {
      {"physical memory alone", {8192 * kMiB, {}, {}}, nullptr, 4096 * kMiB},
      {"a lower address-space limit", {8192 * kMiB, 300 * kMiB, {}}, nullptr, 150 * kMiB},
      {"a lower cgroup limit", {8192 * kMiB, 1000 * kMiB, 512 * kMiB}, nullptr, 256 * kMiB},
      {"limits above the memory", {8192 * kMiB, 1 << 30, 9000 * kMiB}, nullptr, 512 * kMiB},
      {"nothing known", {{}, {}, {}}, nullptr, SIZE_MAX},
      {"an empty setting counts as none", {8192 * kMiB, {}, {}}, "", 4096 * kMiB},
      {"the setting, below the limits", {8192 * kMiB, {}, 512 * kMiB}, "16", 16 * kMiB},
      {"the setting, above them", {8192 * kMiB, {}, 512 * kMiB}, "20000", 20000 * kMiB},
      {"a zero setting", {8192 * kMiB, {}, {}}, "0", std::nullopt},
      {"a negative setting", {8192 * kMiB, {}, {}}, "-5", std::nullopt},
      {"a setting with a unit", {8192 * kMiB, {}, {}}, "16M", std::nullopt},
      {"a setting with blanks", {8192 * kMiB, {}, {}}, " 16", std::nullopt},
      {"a setting past the bytes there can be",
       {8192 * kMiB, {}, {}},
       "17592186044416",
       std::nullopt},
      {"a setting past 64 bits", {8192 * kMiB, {}, {}}, "99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chain_memory_bound(c.limits, c.setting), c.bound);
  }
}

// A cgroup v2 tree in a scratch folder: root/a/b, limits where given.
class CgroupTest : public ::testing::Test {
 protected:
  // Only the folders are made. A level without memory.max sets no limit, so each test starts
  // unbounded.
  void SetUp() override { std::filesystem::create_directories(dir_.path() / "a" / "b"); }
  void limit(const char* folder, const std::string& text) const {
    testing::ScratchDir::write_file(dir_.path() / folder / "memory.max", text);
  }
  std::optional<std::uint64_t> max_for(std::string_view proc_cgroup) const {
    return cgroup_memory_max(proc_cgroup, dir_.path());
  }
  testing::ScratchDir dir_;
};

TEST_F(CgroupTest, TheLowestLimitOnTheWayUp) {
  limit("a/b", "max\n");
  // "max" stands for no limit, and the levels above have no file yet.
  EXPECT_EQ(max_for("0::/a/b\n"), std::nullopt);
  limit("a", "1073741824\n");
  EXPECT_EQ(max_for("0::/a/b\n"), 1073741824u);  // the parent's limit holds for the child
  limit("a/b", "268435456\n");
  EXPECT_EQ(max_for("0::/a/b\n"), 268435456u);
  EXPECT_EQ(max_for("0::/a\n"), 1073741824u);
  limit(".", "4096\n");  // a limit on the namespace's root, as in a container
  EXPECT_EQ(max_for("0::/a/b"), 4096u);
  EXPECT_EQ(max_for("0::/\n"), 4096u);
}

TEST_F(CgroupTest, OnlyTheV2LineCounts) {
  limit("a", "1048576\n");
  limit("a/b", "2097152\n");
  // The v2 path leads to a/b with 2097152, but its parent's 1048576 is lower and wins.
  EXPECT_EQ(max_for("12:memory:/a\n0::/a/b\n"), 1048576u);
  EXPECT_EQ(max_for("4:memory:/a\n"), std::nullopt);  // cgroup v1 only
  EXPECT_EQ(max_for(""), std::nullopt);
  EXPECT_EQ(max_for("0::/missing/folder\n"), std::nullopt);
  EXPECT_EQ(max_for("0::/../a\n"), std::nullopt);  // outside the namespace: not ours to read
  limit("a/b", "lots\n");
  // The unreadable text in a/b is passed over and the walk goes on to the parent.
  EXPECT_EQ(max_for("0::/a/b\n"), 1048576u);  // what cannot be read bounds nothing
}

TEST(CurrentMemoryLimits, KnowsThePhysicalMemory) {
  const MemoryLimits limits = current_memory_limits();
  ASSERT_TRUE(limits.physical.has_value());
  // A deliberately low floor, as the true figure differs between machines.
  EXPECT_GE(*limits.physical, 64 * kMiB);
}

}  // namespace
}  // namespace zachet::program
