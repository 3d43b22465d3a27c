#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "base/stop.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

namespace fs = std::filesystem;
using Fault = testing::FaultSystemCalls::Fault;
using Names = std::vector<std::string>;

// Where the file system cannot make a file without a name.
using testing::kNoUnnamedFiles;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("db.txt", "old"); }

  static Names names_in_folder() {
    Names names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScratchDir dir_;
  testing::FaultSystemCalls calls_;
  FileLayer files_{calls_, nullptr};
};

// The temporary file must be on the target's file system for the rename,
// and nobody else may read the new ledger before it gets the old mode.
TEST_F(AtomicFileTest, TheTemporaryFileIsBesideTheTargetUniqueAndPrivate) {
  calls_.add_fault(kNoUnnamedFiles);  // only a named file can be seen
  const mode_t umask_before = ::umask(0);
  {
    AtomicFile first(files_, "db.txt", 1);
    AtomicFile second(files_, "db.txt", 1);
    EXPECT_NE(first.temporary_path(), second.temporary_path());
    for (const AtomicFile* file : {&first, &second}) {
      const fs::path temporary = file->temporary_path();
      SCOPED_TRACE(temporary.string());
      EXPECT_EQ(temporary.parent_path(), fs::canonical(dir_.path()));
      EXPECT_TRUE(std::regex_match(temporary.filename().string(),
                                   std::regex(R"(\.db\.txt\.zachet-[A-Za-z0-9]{6}\.tmp)")));
      struct stat info {};
      EXPECT_EQ(::stat(temporary.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
  }
  ::umask(umask_before);
  EXPECT_EQ(fs::directory_iterator(".")->path().filename(), "db.txt");  // both removed
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "old");
}

// A kill at any moment before the commit can leave no file behind: the new
// content has no name until it is complete and synced.
TEST_F(AtomicFileTest, AnUnnamedFileShowsNothingUntilTheCommit) {
  {
    AtomicFile file(files_, "db.txt", 1);
    file.write("new");
    EXPECT_EQ(file.temporary_path(), "");
    EXPECT_EQ(names_in_folder(), Names{"db.txt"});
    file.commit();
  }
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "new");
  // The lock file of the commit stays.
  EXPECT_EQ(names_in_folder(), (Names{".db.txt.lock", "db.txt"}));
  {
    AtomicFile abandoned(files_, "db.txt", 1);
    abandoned.write("newer");
  }
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "new");
  EXPECT_EQ(names_in_folder(), (Names{".db.txt.lock", "db.txt"}));
}

// Which fstatat looks for /proc/self/fd, the way an unnamed file is named.
int proc_probe_number() {
  testing::FaultSystemCalls counter;
  FileLayer files(counter, nullptr);
  { const AtomicFile file(files, "db.txt", 1); }
  const auto& log = counter.log();
  const auto opened = std::find(log.begin(), log.end(), "open_tmpfile");
  return static_cast<int>(std::count(log.begin(), opened, "fstatat")) + 1;
}

TEST_F(AtomicFileTest, WithoutUnnamedFilesANamedOneDoesTheSame) {
  const struct {
    const char* what;
    Fault fault;
  } cases[] = {
      {"a file system without O_TMPFILE", kNoUnnamedFiles},
      {"a kernel without O_TMPFILE", {"open_tmpfile", 1, EISDIR, 1000}},
      {"no /proc to name the file through", {"fstatat", proc_probe_number(), ENOENT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("db.txt", "old");
    testing::FaultSystemCalls calls;
    calls.add_fault(c.fault);
    FileLayer files(calls, nullptr);
    {
      AtomicFile file(files, "db.txt", 1);
      EXPECT_TRUE(fs::exists(file.temporary_path()));
      file.write("new");
      file.commit();
    }
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "new");
    EXPECT_EQ(names_in_folder(), (Names{".db.txt.lock", "db.txt"}));
  }
}

TEST_F(AtomicFileTest, NoTemporaryFileMeansCannotOpen) {
  const struct {
    const char* what;
    std::vector<Fault> faults;
  } cases[] = {
      {"no unnamed file may be made", {{"open_tmpfile", 1, EACCES}}},
      {"nor a named one", {kNoUnnamedFiles, {"openat", 1, EACCES}}},
      {"every name taken", {kNoUnnamedFiles, {"openat", 1, EEXIST, 1000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FaultSystemCalls calls;
    for (const Fault& fault : c.faults) calls.add_fault(fault);
    FileLayer files(calls, nullptr);
    try {
      AtomicFile file(files, "db.txt", 7);
      ADD_FAILURE() << "made " << file.temporary_path();
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, 1027);
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(7));
    }
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "old");
    EXPECT_EQ(names_in_folder(), Names{"db.txt"});
  }
}

}  // namespace
}  // namespace zachet::files
