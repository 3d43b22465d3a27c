// A save gives the new file what the old one said of who may use it: the
// group, the mode, the ACL and the extended attributes; where it cannot,
// or where the old file has other names, nothing is published.
#include "files/kept_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/stop.h"
#include "files/atomic_file.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

namespace fs = std::filesystem;
using Fault = testing::FaultSystemCalls::Fault;
using testing::ScratchDir;

using testing::kNoUnnamedFiles;

// What a command prints, or nothing when it fails.
std::string output_of(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  return ::pclose(pipe) == 0 ? out : std::string();
}

// The file's ACL as getfacl shows it, numeric, without its header.
std::string acl_of(const char* name) {
  // Appended in place: g++ 12 at -O3 takes the sum of temporaries for an
  // overflow (-Warray-bounds).
  std::string command = "getfacl --numeric --omit-header ";
  command.append(name).append(" 2>/dev/null");
  return output_of(command);
}

std::string attribute_of(const char* file, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = ::getxattr(file, name, value.data(), value.size());
  if (got < 0) return "(none)";
  value.resize(static_cast<std::size_t>(got));
  return value;
}

class KeptMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { ScratchDir::write_file("db.txt", "old"); }

  // Replaces db.txt by its path with "new": 0 or the error number.
  std::uint16_t save(SystemCalls& calls) {
    FileLayer files(calls, nullptr);
    try {
      AtomicFile file(files, "db.txt", 9);
      file.write("new");
      file.commit();
      return 0;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(9));
      return error.number;
    }
  }
  // The same over db.txt as it is now, checked as a loaded file is.
  std::uint16_t save_loaded(SystemCalls& calls) {
    FileLayer files(calls, nullptr);
    IoResult<FilePlace> place = locate_file(files, "db.txt");
    EXPECT_TRUE(place.ok());
    LoadedFile loaded{std::move(*place)};
    EXPECT_EQ(::stat("db.txt", &loaded.as_read), 0);
    try {
      AtomicFile file(files, loaded, 9, {});
      file.write("new");
      file.commit();
      return 0;
    } catch (const RunTimeError& error) {
      return error.number;
    }
  }

  // Files in the folder other than db.txt and those the test made.
  static std::vector<std::string> strays(const std::vector<std::string>& made = {}) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename();
      // The lock file stays by design.
      if (name != "db.txt" && name != ".db.txt.lock" &&
          std::find(made.begin(), made.end(), name) == made.end())
        out.push_back(name);
    }
    return out;
  }

  ScratchDir dir_;
  PosixSystemCalls real_;
};

TEST_F(KeptMetadataTest, TheAclAndTheAttributesGoToTheNewFile) {
  ASSERT_EQ(::chmod("db.txt", 0600), 0);
  if (std::system("setfacl -m u:4244:rw,g::r db.txt 2>/dev/null") != 0)
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
  const std::string value("kept\0bytes", 10);
  ASSERT_EQ(::setxattr("db.txt", "user.note", value.data(), value.size(), 0), 0)
      << "this file system keeps no user attributes";
  const std::string acl = acl_of("db.txt");
  ASSERT_NE(acl.find("user:4244:rw-"), std::string::npos) << acl;
  struct stat before {};
  ASSERT_EQ(::stat("db.txt", &before), 0);

  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named file" : "unnamed file");
    testing::FaultSystemCalls calls;
    if (named) calls.add_fault(kNoUnnamedFiles);
    ASSERT_EQ(save(calls), 0);
    EXPECT_EQ(ScratchDir::read_file("db.txt"), "new");
    EXPECT_EQ(acl_of("db.txt"), acl);
    EXPECT_EQ(attribute_of("db.txt", "user.note"), value);
    struct stat after {};
    ASSERT_EQ(::stat("db.txt", &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);  // the group's bits are the mask
    EXPECT_EQ(strays(), std::vector<std::string>{});
  }
}

// A folder's default ACL reaches every file made in it; a replaced file
// that had none gets none, as it was.
TEST_F(KeptMetadataTest, AnAclTheOldFileLackedIsNotInheritedFromTheFolder) {
  ASSERT_EQ(::chmod("db.txt", 0640), 0);
  const std::string acl = acl_of("db.txt");
  if (acl.empty() || std::system("setfacl -d -m u:4244:rwx . 2>/dev/null") != 0)
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
  ASSERT_EQ(save(real_), 0);
  EXPECT_EQ(acl_of("db.txt"), acl);
  struct stat after {};
  ASSERT_EQ(::stat("db.txt", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Root may give the owner too; the group alone where the owner stays.
TEST_F(KeptMetadataTest, TheOwnerAndTheGroupAsTheyWere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ASSERT_EQ(::chown("db.txt", 4243, 4242), 0);
  ASSERT_EQ(::chmod("db.txt", 02660), 0);
  ASSERT_EQ(save(real_), 0);
  struct stat after {};
  ASSERT_EQ(::stat("db.txt", &after), 0);
  EXPECT_EQ(after.st_uid, 4243u);
  EXPECT_EQ(after.st_gid, 4242u);
  EXPECT_EQ(after.st_mode & 07777, 02660u);  // the set-id bit survives the change of owner
}

// Whatever cannot be kept, nothing is published and the error names it;
// what the file system keeps none of is nothing to lose.
TEST_F(KeptMetadataTest, WhatCannotBeKeptStopsTheSave) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    Fault fault;
    std::uint16_t error;
    bool needs_root;  // the old file's group differs from the new one's
  } cases[] = {
      {"the group refused", {"fchown", 1, EPERM}, 2011, true},
      {"the ACL unreadable", {"get_acl", 1, EIO}, 2012, false},
      {"the ACL refused", {"set_acl", 1, EPERM}, 2012, false},
      {"the attributes unlisted", {"list_attributes", 1, EIO}, 2013, false},
      {"an attribute unreadable", {"get_attribute", 1, EACCES}, 2013, false},
      {"an attribute refused", {"set_attribute", 1, EPERM}, 2013, false},
      {"no ACLs on this file system", {"get_acl", 1, ENOTSUP}, 0, false},
      {"no attributes on this file system", {"list_attributes", 1, ENOTSUP}, 0, false},
      {"a plain ACL read, none taken", {"set_acl", 1, EOPNOTSUPP}, 0, false},
  };
  for (const bool loaded : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (loaded ? ", loaded" : ", by its path"));
      if (c.needs_root && !root) continue;
      ScratchDir::write_file("db.txt", "old");
      if (root) {
        ASSERT_EQ(::chown("db.txt", 0, 4242), 0);
      }
      const std::string value = "kept";
      if (::setxattr("db.txt", "user.note", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
      for (const bool named : {false, true}) {
        testing::FaultSystemCalls calls;
        calls.add_fault(c.fault);
        if (named) calls.add_fault(kNoUnnamedFiles);
        EXPECT_EQ(loaded ? save_loaded(calls) : save(calls), c.error) << named;
        EXPECT_EQ(ScratchDir::read_file("db.txt"), c.error == 0 ? "new" : "old") << named;
        EXPECT_EQ(strays(), std::vector<std::string>{}) << named;
        ScratchDir::write_file("db.txt", "old");
      }
    }
  }
}

// Its other names would keep the old content while the ledger moves on, so
// a file with hard links is never replaced: at the start of the save, or
// at its end where a link came meanwhile.
TEST_F(KeptMetadataTest, AFileWithOtherHardLinksIsNotReplaced) {
  ASSERT_EQ(::link("db.txt", "other.txt"), 0);
  EXPECT_EQ(save(real_), 2010);
  EXPECT_EQ(save_loaded(real_), 2010);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), "old");
  EXPECT_EQ(ScratchDir::read_file("other.txt"), "old");
  EXPECT_EQ(strays({"other.txt"}), std::vector<std::string>{});
  ASSERT_EQ(::unlink("other.txt"), 0);

  FileLayer files(real_, nullptr);
  try {
    AtomicFile file(files, "db.txt", 9);
    file.write("new");
    ASSERT_EQ(::link("db.txt", "other.txt"), 0);
    file.commit();
    ADD_FAILURE() << "replaced a file with two names";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 2010);
  }
  EXPECT_EQ(ScratchDir::read_file("db.txt"), "old");
  EXPECT_EQ(strays({"other.txt"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace zachet::files
