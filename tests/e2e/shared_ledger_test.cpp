// A ledger several users share: a save by one of them leaves it to the
// others as it was (its group, mode, ACL and attributes), or writes
// nothing and says what it would take from them. Run as root, each user
// by setpriv with numeric ids, which need no entry in /etc/passwd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_session.h"
#include "support/stray_files.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;

constexpr gid_t kOffice = 4242;      // the group that shares the ledger
constexpr uid_t kClerk = 4243;       // members of it
constexpr uid_t kAccountant = 4244;  //
constexpr uid_t kAuditor = 4245;     // a member of no group

struct User {
  uid_t uid;
  std::vector<gid_t> groups;
};
const User kRoot{0, {0}};
const User kClerkUser{kClerk, {kOffice}};
const User kAccountantUser{kAccountant, {kOffice}};
const User kAuditorUser{kAuditor, {}};

class SharedLedger : public CommandFolderTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    if (run_process({"setpriv", "--reuid=4243", "--regid=4243", "--groups=4242", "true"}).status !=
        0)
      GTEST_SKIP() << "setpriv is missing or cannot switch users";
    ASSERT_NO_FATAL_FAILURE(CommandFolderTest::SetUp());
    write("db.txt", sample_ledger());
  }

  // `zachet ARGS...` in the folder as `user`.
  ProcessResult run_as(const User& user, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
                                     dir_.string()};
    if (user.uid != 0) {
      std::string groups = "--groups=";
      for (const gid_t group : user.groups) groups += std::to_string(group) + ",";
      if (user.groups.empty()) groups = "--clear-groups";
      if (groups.back() == ',') groups.pop_back();
      argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(user.uid),
                               "--regid=" + std::to_string(user.uid), groups});
    }
    argv.push_back(ZACHET_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  }
  ProcessResult post_as(const User& user) const {
    return run_as(user, {"post", "Альфа", "1000", "1"});
  }

  struct stat info(const std::string& name) const {
    struct stat got {};
    EXPECT_EQ(::lstat((dir_ / name).c_str(), &got), 0) << name;
    return got;
  }
  void own(const std::string& name, uid_t owner, gid_t group, mode_t mode) const {
    const std::string path = name.empty() ? dir_.string() : (dir_ / name).string();
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  // The ACL as getfacl shows it, or empty where it cannot.
  std::string acl_of(const std::string& name) const {
    return run_process({"getfacl", "--numeric", "--omit-header", (dir_ / name).string()}).out;
  }
};

// Every member of the group may post in turn: the ledger keeps its group
// and mode, and belongs to the last writer, as a file saved by renaming
// does. Others may no more read it than before.
TEST_F(SharedLedger, EveryMemberOfTheGroupPostsInTurn) {
  ASSERT_NO_FATAL_FAILURE(own("", 0, kOffice, 0770));
  ASSERT_NO_FATAL_FAILURE(own("db.txt", 0, kOffice, 0660));
  std::string ledger = read("db.txt");
  for (const User& user : {kClerkUser, kAccountantUser, kClerkUser}) {
    SCOPED_TRACE(user.uid);
    const ProcessResult posted = post_as(user);
    ASSERT_EQ(posted.status, 0) << posted.err;
    EXPECT_NE(read("db.txt"), ledger);
    ledger = read("db.txt");
    const struct stat now = info("db.txt");
    EXPECT_EQ(now.st_gid, kOffice);
    EXPECT_EQ(now.st_uid, user.uid);
    EXPECT_EQ(now.st_mode & 07777, 0660u);
  }
  const ProcessResult outsider = run_as(kAuditorUser, {"count", "Альфа", "1000"});
  EXPECT_EQ(outsider.status, 3) << outsider.err;
  EXPECT_EQ(testing::stray_files(dir_), std::vector<std::string>{});
  // The first writer made the lock file with the ledger's group and mode,
  // so every member may lock it.
  const struct stat lock = info(".db.txt.lock");
  EXPECT_EQ(lock.st_gid, kOffice);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
}

// A writer who may write the ledger but is no member of its group cannot
// give the new file that group: nothing is written, and the line says so.
TEST_F(SharedLedger, AGroupTheWriterCannotGiveIsNotTakenAway) {
  ASSERT_NO_FATAL_FAILURE(own("", 0, 0, 0777));
  ASSERT_NO_FATAL_FAILURE(own("db.txt", 0, kOffice, 0666));
  const std::string ledger = read("db.txt");
  const ProcessResult posted = post_as(kAuditorUser);
  EXPECT_EQ(posted.status, 2011 % 256);
  EXPECT_EQ(posted.out, "");
  EXPECT_EQ(posted.err,
            "zachet: db.txt: error 2011: Not saved: the file's group cannot be kept: Operation not "
            "permitted\n");
  EXPECT_EQ(read("db.txt"), ledger);
  EXPECT_EQ(info("db.txt").st_gid, kOffice);
  EXPECT_EQ(testing::stray_files(dir_), std::vector<std::string>{});
}

// The ACL stays as it was, whoever saves: the user it names may still
// post, and the owning group gets no more than it had. (The folder gives
// its group to every file made in it, so that user, no member, keeps it.)
TEST_F(SharedLedger, TheAclStaysWithTheLedger) {
  ASSERT_NO_FATAL_FAILURE(own("", 0, kOffice, 02777));
  ASSERT_NO_FATAL_FAILURE(own("db.txt", 0, kOffice, 0600));
  if (run_process({"setfacl", "-m", "u:4245:rw", (dir_ / "db.txt").string()}).status != 0)
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
  const std::string acl = acl_of("db.txt");
  ASSERT_NE(acl.find("user:4245:rw-"), std::string::npos) << acl;
  ASSERT_NE(acl.find("group::---"), std::string::npos) << acl;

  const ProcessResult by_root = post_as(kRoot);
  ASSERT_EQ(by_root.status, 0) << by_root.err;
  EXPECT_EQ(acl_of("db.txt"), acl);
  EXPECT_EQ(info("db.txt").st_uid, 0u);
  const std::string ledger = read("db.txt");
  const ProcessResult by_named = post_as(kAuditorUser);
  ASSERT_EQ(by_named.status, 0) << by_named.err;
  EXPECT_NE(read("db.txt"), ledger);
  EXPECT_NE(acl_of("db.txt").find("user:4245:rw-"), std::string::npos) << acl_of("db.txt");
  EXPECT_NE(acl_of("db.txt").find("group::---"), std::string::npos) << acl_of("db.txt");
  // The lock file, made by root's save, names the same user.
  EXPECT_NE(acl_of(".db.txt.lock").find("user:4245:rw-"), std::string::npos)
      << acl_of(".db.txt.lock");
}

// Extended attributes go with the ledger; one the writer may not set (a
// file capability needs a privilege) stops the save before anything is
// written.
TEST_F(SharedLedger, AttributesStayOrNothingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(own("", 0, kOffice, 0770));
  ASSERT_NO_FATAL_FAILURE(own("db.txt", 0, kOffice, 0660));
  const std::string path = (dir_ / "db.txt").string();
  const std::string note = "checked by the auditor";
  if (::setxattr(path.c_str(), "user.note", note.data(), note.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes";
  ASSERT_EQ(post_as(kClerkUser).status, 0);
  std::string value(64, '\0');
  const ssize_t got = ::getxattr(path.c_str(), "user.note", value.data(), value.size());
  ASSERT_GE(got, 0) << "the attribute is gone";
  value.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(value, note);

  // A capability of revision 2 that grants nothing: magic, then two words
  // of permitted and inheritable sets.
  const std::uint32_t capability[5] = {0x02000000, 0, 0, 0, 0};
  if (::setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
    GTEST_SKIP() << "this file system takes no file capabilities";
  const std::string ledger = read("db.txt");
  const ProcessResult posted = post_as(kAccountantUser);
  EXPECT_EQ(posted.status, 2013 % 256);
  EXPECT_EQ(posted.err,
            "zachet: db.txt: error 2013: Not saved: the file's extended attributes cannot be "
            "kept: Operation not permitted\n");
  EXPECT_EQ(read("db.txt"), ledger);
  EXPECT_EQ(testing::stray_files(dir_), std::vector<std::string>{});
  // Root may set it, and does.
  ASSERT_EQ(post_as(kRoot).status, 0);
  EXPECT_EQ(::getxattr(path.c_str(), "security.capability", nullptr, 0),
            static_cast<ssize_t>(sizeof capability));
}

// A ledger with a second name: a save would leave the old ledger under
// that name and fork the two, so nothing is written by any command.
TEST_F(SharedLedger, ALedgerWithAnotherHardLinkIsNotReplaced) {
  ASSERT_EQ(::link((dir_ / "db.txt").c_str(), (dir_ / "copy.txt").c_str()), 0);
  write("s.csv", "debtor,amount,creditor\r\n\"A\",5,\"B\"\r\n");
  const std::string ledger = read("db.txt");
  const std::string error =
      "zachet: db.txt: error 2010: Not saved: the file has other hard links; a save would "
      "split them\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"post", "Альфа", "1000", "1"},
        {"clear", "--post"},
        {"import", "s.csv", "--replace"}}) {
    SCOPED_TRACE(args.front());
    const ProcessResult result = run_as(kRoot, args);
    EXPECT_EQ(result.status, 2010 % 256);
    EXPECT_EQ(result.err, error);
    EXPECT_EQ(read("db.txt"), ledger);
    EXPECT_EQ(info("db.txt").st_nlink, 2u);
    EXPECT_EQ(info("db.txt").st_ino, info("copy.txt").st_ino);
    EXPECT_EQ(testing::stray_files(dir_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zachet::e2e
