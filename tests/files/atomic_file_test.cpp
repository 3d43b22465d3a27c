#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "base/stop.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("db.txt", "old"); }

  testing::ScratchDir dir_;
  testing::FaultSystemCalls calls_;
  FileLayer files_{calls_, nullptr};
};

// The temporary file must be on the target's file system for the rename,
// and nobody else may read the new ledger before it gets the old mode.
TEST_F(AtomicFileTest, TheTemporaryFileIsBesideTheTargetUniqueAndPrivate) {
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
                                   std::regex(R"(\.db\.txt\.[A-Za-z0-9]{6}\.tmp)")));
      struct stat info {};
      EXPECT_EQ(::stat(temporary.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
  }
  ::umask(umask_before);
  EXPECT_EQ(fs::directory_iterator(".")->path().filename(), "db.txt");  // both removed
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "old");
}

TEST_F(AtomicFileTest, NoTemporaryFileMeansCannotOpen) {
  calls_.add_fault({"make_temporary", 1, EACCES});
  try {
    AtomicFile file(files_, "db.txt", 7);
    ADD_FAILURE() << "made " << file.temporary_path();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 1027);
    EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(7));
  }
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "old");
}

}  // namespace
}  // namespace zachet::files
