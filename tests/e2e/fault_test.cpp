// Faults end to end on the built program: saves that cannot be made, files
// the user may not touch, ledgers that are no plain file, ledgers changed by
// another program, a save waiting for another's lock, kills during a save,
// memory running out, signals at the waits, and names full of terminal
// controls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"
#include "e2e/unsanitized_program.h"
#include "support/fact_text.h"
#include "support/file_bytes.h"
#include "support/held_lock.h"
#include "support/stray_files.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;

constexpr const char kAskNumber[] = "Введите номер цепочки: ";
constexpr const char kChainSum[] = "Сумма зачета:";
constexpr const char kOffsetDone[] = "Зачет произведен.";
constexpr const char kWaitingForLock[] =
    "Ждем, пока другая программа сохранит db.txt; Ctrl-\\ - прервать без записи";
constexpr const char kReportHead[] = "TALVEN ERROR";
constexpr const char kPressSpace[] = "Press the SPACE bar";
constexpr int kLoadSite = 802;
constexpr int kSaveSite = 2536;
constexpr int kCannotOpen = 1027;
constexpr int kWriteFailed = 2001;
constexpr int kLedgerChanged = 2003;
constexpr int kWorkingMemory = 1003;
constexpr int kStoredMemory = 1007;
constexpr int kNobody = 65534;

fs::path source_dir() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Pieces appended in turn ("literal" + std::string trips g++ 12 at -O3).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

std::string example(const char* name) {
  return file_bytes(source_dir() / "examples" / name);
}

// What TALVEN.ERR says for a number: its line after the first four characters.
std::string message_text(const std::string& messages, int number) {
  const std::string key = std::to_string(number);
  for (std::string line : lines_of(messages)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(key)) return line.substr(4);
  }
  return {};
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

using testing::fact_text;

// Start owes 8 firms of level 1; each firm of a level owes every firm of the
// next; level 8 owes nothing: 8^8 chains, some 300 MB on the release build.
std::string layered_ledger() {
  std::string ledger;
  auto firm = [](int level, int index) {
    return joined({"L", std::to_string(level), "F", std::to_string(index)});
  };
  for (int j = 0; j < 8; ++j) ledger += fact_text("S", 100, firm(1, j));
  for (int level = 1; level < 8; ++level)
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) ledger += fact_text(firm(level, i), 100, firm(level + 1, j));
  return ledger;
}

// Every firm owes every other and none owes nothing: the search walks all
// 13! and more simple paths and finds no chain, in little memory.
std::string endless_search_ledger() {
  std::string ledger;
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j)
      if (i != j)
        ledger +=
            fact_text(joined({"F", std::to_string(i)}), 100, joined({"F", std::to_string(j)}));
  return ledger;
}

// The sample ledger and unrelated debts after it, a few kilobytes in all.
std::string padded_sample() {
  std::string ledger = example("db.txt");
  for (int i = 0; i < 200; ++i)
    ledger +=
        fact_text(joined({"Pad", std::to_string(i)}), 1, joined({"Reserve", std::to_string(i)}));
  return ledger;
}

bool command_works(const std::vector<std::string>& argv) {
  return run_process(argv).status == 0;
}

using testing::stray_files;

// The processor time a process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string stat = file_bytes(joined({"/proc/", std::to_string(pid), "/stat"}));
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long user = 0;
  long system = 0;
  // The state comes first; user and system time are the 12th and 13th after it.
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  if (!(fields >> user >> system)) return -1;
  return user + system;
}

std::optional<std::size_t> row_of(const std::string& screen, std::string_view text) {
  const auto lines = lines_of(screen);
  for (std::size_t row = 0; row < lines.size(); ++row)
    if (lines[row].find(text) != std::string::npos) return row;
  return std::nullopt;
}

// The report on the screen's last rows: the call site where there is one,
// the number and its text, and the request for a key.
::testing::AssertionResult shows_report(const std::string& screen, std::optional<int> site,
                                        int number, const std::string& text) {
  const auto head = row_of(screen, kReportHead);
  if (!head) return ::testing::AssertionFailure() << "no report on\n" << screen;
  const std::string site_line =
      site ? joined({kReportHead, "  Module:ZACHET  Pos:", std::to_string(*site)}) : kReportHead;
  const std::string message = joined({"Message:", std::to_string(number), " ", text});
  if (*head < 20) return ::testing::AssertionFailure() << "report above the bottom\n" << screen;
  if (trimmed(line_at(screen, *head)) != site_line)
    return ::testing::AssertionFailure() << "want " << site_line << "\n" << screen;
  if (trimmed(line_at(screen, *head + 1)) != trimmed(message))
    return ::testing::AssertionFailure() << "want " << message << "\n" << screen;
  if (trimmed(line_at(screen, *head + 2)) != kPressSpace)
    return ::testing::AssertionFailure() << "want " << kPressSpace << "\n" << screen;
  return ::testing::AssertionSuccess();
}

class FaultInTmux : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(example("db.txt").empty()) << "no examples/ under " << source_dir();
    ASSERT_FALSE(example("TALVEN.ERR").empty()) << "no examples/ under " << source_dir();
  }

  TmuxSession& start_at_prompt(const SessionOptions& options) {
    return start_until(options, shows_prompt);
  }

  static bool shows_prompt(const std::string& screen) {
    return screen.find(kAskDebtor) != std::string::npos;
  }

  static void enter_inputs(const TmuxSession& session, std::string_view debtor,
                           std::string_view amount) {
    session.type(debtor);
    session.keys({"Enter"});
    ASSERT_TRUE(session.wait_for_text(kAskAmount)) << session.screen();
    session.type(amount);
    session.keys({"Enter"});
  }

  // Waits for chain `number` shown in full, up to its sum.
  static void wait_for_chain(const TmuxSession& session, int number) {
    const std::string heading = joined({"Цепочка номер ", std::to_string(number), ":"});
    ASSERT_TRUE(session.wait_until([&](const std::string& screen) {
      const std::size_t at = screen.find(heading);
      return at != std::string::npos && screen.find(kChainSum, at) != std::string::npos;
    })) << session.screen();
  }

  // A key after each chain, each once it is on the screen.
  static void page_through(const TmuxSession& session, int chains) {
    for (int number = 1; number <= chains; ++number) {
      ASSERT_NO_FATAL_FAILURE(wait_for_chain(session, number));
      session.keys({"Space"});
    }
    ASSERT_TRUE(session.wait_for_text(kAskNumber)) << session.screen();
  }

  static void choose(const TmuxSession& session, int number) {
    session.type(std::to_string(number));
    session.keys({"Enter"});
  }

  // The report is up; a key ends the run with its number modulo 256.
  static void expect_report_then_exit(const TmuxSession& session, std::optional<int> site,
                                      int number, const std::string& text) {
    ASSERT_TRUE(session.wait_for_text(kPressSpace, 5s)) << session.screen();
    EXPECT_TRUE(shows_report(session.screen(), site, number, text));
    session.keys({"Space"});
    expect_exit(session, number % 256);
  }
};

// --- a failing write under a file-size limit -------------------------------

struct SizeLimit {
  const char* name;
  std::size_t (*of_old_size)(std::size_t);
  // Whether SIGXFSZ comes ignored from the shell, or only the program ignores it.
  bool ignored_before = true;
};
void PrintTo(const SizeLimit& c, std::ostream* os) {
  *os << c.name;
}

class FaultFileSizeLimit : public FaultInTmux, public ::testing::WithParamInterface<SizeLimit> {};

// The limit is below the size of the new ledger, which is within a byte of
// the old; prlimit limits writes only, so the old file may be larger.
TEST_P(FaultFileSizeLimit, FailsTheSaveAndKeepsTheLedger) {
  const std::string ledger = padded_sample();
  const std::string messages = example("TALVEN.ERR");
  const std::size_t limit = GetParam().of_old_size(ledger.size());
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", messages}};
  // SIGXFSZ ignored: the write fails with EFBIG instead of killing the program.
  const std::string ignore_xfsz = "trap '' XFSZ; exec \"$@\"";
  const std::string fsize = joined({"--fsize=", std::to_string(limit)});
  options.command_prefix = {"sh", "-c", ignore_xfsz, "sh", "prlimit", fsize};
  if (!GetParam().ignored_before) options.command_prefix = {"prlimit", fsize};
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  ASSERT_NO_FATAL_FAILURE(page_through(session, 3));
  choose(session, 1);
  ASSERT_TRUE(session.wait_for_text(kOffsetDone)) << session.screen();
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, kSaveSite, kWriteFailed,
                                                  message_text(messages, kWriteFailed)));
  EXPECT_EQ(session.read("db.txt"), ledger);
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FaultFileSizeLimit,
    ::testing::Values(SizeLimit{"OneByte", [](std::size_t) -> std::size_t { return 1; }},
                      SizeLimit{"HalfTheOldFile", [](std::size_t old) { return old / 2; }},
                      // The failure comes with the last bytes.
                      SizeLimit{"OldFileLess16", [](std::size_t old) { return old - 16; }},
                      // The program ignores the signal itself.
                      SizeLimit{"SignalNotIgnoredBefore", [](std::size_t old) { return old / 2; },
                                false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// --- files the user may not touch -------------------------------------------

struct AccessCase {
  const char* name;
  fs::perms folder;
  fs::perms ledger;
  bool reaches_posting;
  int site;
};
void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultUnprivileged : public FaultInTmux, public ::testing::WithParamInterface<AccessCase> {
 protected:
  void SetUp() override {
    FaultInTmux::SetUp();
    if (IsSkipped()) return;
    if (getuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    if (!command_works({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"}))
      GTEST_SKIP() << "setpriv is missing or cannot switch users";
  }
};

TEST_P(FaultUnprivileged, CannotOpenTheLedgerAndKeepsIt) {
  const AccessCase& c = GetParam();
  const std::string ledger = example("db.txt");
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", messages}};
  options.command_prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  options.prepare = [&c](const fs::path& dir) {
    fs::permissions(dir / "TALVEN.ERR", fs::perms(0644));
    fs::permissions(dir / "db.txt", c.ledger);
    fs::permissions(dir, c.folder);
  };
  const TmuxSession& session = start_at_prompt(options);
  // Root owns everything; the program runs as nobody.
  struct stat info {};
  ASSERT_EQ(stat((session.dir() / "db.txt").c_str(), &info), 0);
  ASSERT_EQ(info.st_uid, 0U);
  const auto pid = session.program_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(stat(joined({"/proc/", std::to_string(*pid)}).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, static_cast<uid_t>(kNobody));

  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  if (c.reaches_posting) {
    ASSERT_NO_FATAL_FAILURE(page_through(session, 3));
    choose(session, 1);
    ASSERT_TRUE(session.wait_for_text(kOffsetDone)) << session.screen();
  }
  ASSERT_NO_FATAL_FAILURE(
      expect_report_then_exit(session, c.site, kCannotOpen, message_text(messages, kCannotOpen)));
  EXPECT_EQ(session.read("db.txt"), ledger);
  EXPECT_EQ(fs::status(session.dir() / "db.txt").permissions(), c.ledger);
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Users, FaultUnprivileged,
                         ::testing::Values(AccessCase{"ReadOnlyLedger", fs::perms(0777),
                                                      fs::perms(0444), true, kSaveSite},
                                           AccessCase{"UnwritableFolder", fs::perms(0555),
                                                      fs::perms(0666), true, kSaveSite},
                                           AccessCase{"UnreadableLedger", fs::perms(0777),
                                                      fs::perms(0000), false, kLoadSite}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- a read-only file system ------------------------------------------------

// Words before the program that give it alone a read-only view of its
// folder: a mount namespace of its own, the folder bound over itself.
const std::vector<std::string> kReadOnlyFolder = {
    "unshare",
    "--mount",
    "sh",
    "-c",
    "mount --bind \"$PWD\" \"$PWD\" && mount -o remount,bind,ro \"$PWD\" && cd \"$PWD\" && "
    "exec \"$@\"",
    "sh"};

// The save meets the read-only file system first where it checks that the
// ledger may be written: the prompt says the disk is write protected, as the
// device errors of later steps do; cancelled, the save fails with 1027.
TEST_F(FaultInTmux, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to mount";
  {
    std::string probe = (fs::temp_directory_path() / "zachet-ro-XXXXXX").string();
    ASSERT_NE(mkdtemp(probe.data()), nullptr);
    std::vector<std::string> argv = {"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", probe};
    argv.insert(argv.end(), kReadOnlyFolder.begin(), kReadOnlyFolder.end());
    argv.insert(argv.end(), {"sh", "-c", "! touch probe 2>/dev/null"});
    const bool works = command_works(argv);
    fs::remove_all(probe);
    if (!works) GTEST_SKIP() << "cannot mount a read-only folder in a mount namespace";
  }
  const std::string ledger = example("db.txt");
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", messages}};
  options.command_prefix = kReadOnlyFolder;
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  ASSERT_NO_FATAL_FAILURE(page_through(session, 3));
  choose(session, 1);
  ASSERT_TRUE(session.wait_for_text("Retry, Cancel or Ignore (r/c/i):")) << session.screen();
  const std::string screen = session.screen();
  EXPECT_NE(screen.find("Disk write error on drive C:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Disk is write protected."), std::string::npos) << screen;
  session.keys({"c"});
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, kSaveSite, kCannotOpen,
                                                  message_text(messages, kCannotOpen)));
  EXPECT_EQ(session.read("db.txt"), ledger);
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

// --- ledgers that are no plain file -----------------------------------------

struct KindCase {
  const char* name;
  // Makes db.txt; empty for none.
  std::function<void(const fs::path&)> make;
  // Whether db.txt is still what was made.
  std::function<bool(const fs::path&)> still_there;
  bool with_messages;
  int number;
};
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultOddLedger : public FaultInTmux, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FaultOddLedger, ReportedAtOnceAndLeftAlone) {
  const KindCase& c = GetParam();
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  if (c.with_messages) options.files = {{"TALVEN.ERR", messages}};
  options.prepare = [&c](const fs::path& dir) {
    if (c.make) c.make(dir / "db.txt");
  };
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  // At once: no other key, and a FIFO without a writer must not block.
  const std::string text =
      c.with_messages ? message_text(messages, c.number) : "TALVEN.ERR missing ";
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, kLoadSite, c.number, text));
  EXPECT_TRUE(c.still_there(session.dir() / "db.txt"));
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

bool is_empty_directory(const fs::path& p) {
  return fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p);
}

// db.txt a symbolic link to a device.
KindCase device_link(const char* name, const char* device, int number) {
  return KindCase{name, [device](const fs::path& p) { fs::create_symlink(device, p); },
                  [device](const fs::path& p) {
                    return fs::is_symlink(fs::symlink_status(p)) && fs::read_symlink(p) == device;
                  },
                  true, number};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultOddLedger,
    ::testing::Values(
        KindCase{"Missing",
                 {},
                 [](const fs::path& p) { return !fs::exists(fs::symlink_status(p)); },
                 false,
                 kCannotOpen},
        KindCase{"Directory", [](const fs::path& p) { fs::create_directory(p); },
                 is_empty_directory, true, kCannotOpen},
        KindCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
                 [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }, true,
                 kCannotOpen},
        KindCase{"Socket",
                 [](const fs::path& p) {
                   const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                   ASSERT_GE(fd, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   ASSERT_LT(p.string().size(), sizeof address.sun_path);
                   std::strcpy(address.sun_path, p.c_str());
                   EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                             0);
                   close(fd);
                 },
                 [](const fs::path& p) { return fs::is_socket(fs::symlink_status(p)); }, true,
                 kCannotOpen},
        device_link("EndlessDevice", "/dev/zero", kWorkingMemory),
        // Reads would wait for ever (or take the user's keys): refused unread.
        device_link("NewPseudoTerminal", "/dev/ptmx", kCannotOpen),
        device_link("TheUsersTerminal", "/dev/tty", kCannotOpen)),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// --- another program's change, a second copy, the folder's lock --------------

// A owes B 10, C owes D 7: "A" and "4" find one chain, B A, and post 4 off it.
std::string one_chain_ledger() {
  return fact_text("A", 10, "B") + fact_text("C", 7, "D");
}
std::string one_chain_posted() {
  return fact_text("A", 6, "B") + fact_text("C", 7, "D");
}

// Runs the program in `folder` instead of its session's own.
std::vector<std::string> in_folder(const fs::path& folder) {
  return {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string()};
}

// The files a session keeps for itself beside the ledger.
bool session_file(const std::string& name) {
  static const char* const kOwn[] = {"tmux.socket", "run.sh",      "stty.before",
                                     "stty.after",  "program.pid", "stderr.txt",
                                     "status",      "status.tmp",  "TALVEN.ERR"};
  return std::find(std::begin(kOwn), std::end(kOwn), name) != std::end(kOwn);
}

// Everything in the folder but the session's own files: each path with its
// kind and bytes.
std::map<std::string, std::string> ledger_files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const fs::path relative = fs::relative(entry.path(), dir);
    if (session_file(relative.string())) continue;
    const auto status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status))
      out[relative.string()] = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      out[relative.string()] = "folder";
    else
      out[relative.string()] = "file " + file_bytes(entry.path());
  }
  return out;
}

// Whether the process holds a file that has no name (an O_TMPFILE file).
bool holds_unnamed_file(pid_t pid) {
  std::error_code error;
  const fs::path fds = joined({"/proc/", std::to_string(pid), "/fd"});
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.find("/#") != std::string::npos && target.ends_with("(deleted)")) return true;
  }
  return false;
}

class FaultLedgerShared : public FaultInTmux {
 protected:
  // Inputs, and a key after the only chain: the number prompt is up.
  static void reach_the_choice(const TmuxSession& session) {
    ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "A", "4"));
    ASSERT_NO_FATAL_FAILURE(page_through(session, 1));
  }

  // The offset went through; a key ends the run.
  static void expect_saved_then_exit(const TmuxSession& session) {
    ASSERT_TRUE(session.wait_for_text(kPressAnyKey)) << session.screen();
    EXPECT_NE(session.screen().find(kOffsetDone), std::string::npos) << session.screen();
    session.keys({"Space"});
    expect_exit(session, 0);
  }
};

struct ChangeCase {
  const char* name;
  bool through_link;  // db.txt a link to real/ledger.txt
  // What another program does while the chains are on the screen.
  std::function<void(const fs::path&)> change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultLedgerChanged : public FaultLedgerShared,
                           public ::testing::WithParamInterface<ChangeCase> {};

// The save writes nothing over what another program made: error 2003 at
// the save's call site, status 211, every file as the other left it.
TEST_P(FaultLedgerChanged, NothingIsSavedOverIt) {
  const ChangeCase& c = GetParam();
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  options.files = {{"TALVEN.ERR", messages}};
  options.prepare = [&c](const fs::path& dir) {
    if (!c.through_link) {
      std::ofstream(dir / "db.txt", std::ios::binary) << one_chain_ledger();
      return;
    }
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "ledger.txt", std::ios::binary) << one_chain_ledger();
    fs::create_symlink("real/ledger.txt", dir / "db.txt");
  };
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(reach_the_choice(session));
  c.change(session.dir());
  const auto before = ledger_files(session.dir());
  choose(session, 1);
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, kSaveSite, kLedgerChanged,
                                                  message_text(messages, kLedgerChanged)));
  EXPECT_EQ(kLedgerChanged % 256, 211);
  EXPECT_EQ(ledger_files(session.dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FaultLedgerChanged,
    ::testing::Values(ChangeCase{"ADebtAppended", false,
                                 [](const fs::path& dir) {
                                   std::ofstream(dir / "db.txt", std::ios::app | std::ios::binary)
                                       << "db_dan(\"Other\",777,\"Process\")\r\n";
                                 }},
                      ChangeCase{"ALinkToAnotherFileSwappedIn", false,
                                 [](const fs::path& dir) {
                                   std::ofstream(dir / "other.txt") << "another user's file\n";
                                   fs::remove(dir / "db.txt");
                                   fs::create_symlink("other.txt", dir / "db.txt");
                                 }},
                      ChangeCase{"TheLinkPointedElsewhere", true,
                                 [](const fs::path& dir) {
                                   std::ofstream(dir / "other.txt") << "another user's file\n";
                                   fs::remove(dir / "db.txt");
                                   fs::create_symlink("other.txt", dir / "db.txt");
                                 }},
                      ChangeCase{"TheFolderBehindTheLinkSwapped", true,
                                 [](const fs::path& dir) {
                                   fs::rename(dir / "real", dir / "real.old");
                                   fs::create_directory(dir / "real");
                                   std::ofstream(dir / "real" / "ledger.txt") << "a decoy\n";
                                 }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Two copies on one ledger: the one that posts first wins, the other finds
// the ledger changed.
TEST_F(FaultLedgerShared, TheSecondCopyFindsTheFirstCopysOffset) {
  const std::string messages = example("TALVEN.ERR");
  SessionOptions first_options;
  first_options.files = {{"db.txt", one_chain_ledger()}, {"TALVEN.ERR", messages}};
  const TmuxSession& first = start_at_prompt(first_options);
  ASSERT_NO_FATAL_FAILURE(reach_the_choice(first));

  SessionOptions second_options;
  second_options.command_prefix = in_folder(first.dir());
  TmuxSession second(second_options);
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(second.wait_until(shows_prompt)) << second.screen();
  ASSERT_NO_FATAL_FAILURE(reach_the_choice(second));
  choose(second, 1);
  ASSERT_NO_FATAL_FAILURE(expect_saved_then_exit(second));
  ASSERT_EQ(first.read("db.txt"), one_chain_posted());

  choose(first, 1);
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(first, kSaveSite, kLedgerChanged,
                                                  message_text(messages, kLedgerChanged)));
  EXPECT_EQ(first.read("db.txt"), one_chain_posted());
  EXPECT_EQ(stray_files(first.dir()), std::vector<std::string>{});
}

// A ledger deleted while the chains are shown is made anew by the save,
// with the mode a new file gets: 0666 less the umask.
TEST_F(FaultLedgerShared, ADeletedLedgerIsMadeAnewWithTheUmasksMode) {
  SessionOptions options;
  options.files = {{"db.txt", one_chain_ledger()}};
  options.prepare = [](const fs::path& dir) { fs::permissions(dir / "db.txt", fs::perms(0600)); };
  options.command_prefix = {"sh", "-c", "umask 027 && exec \"$@\"", "sh"};
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(reach_the_choice(session));
  fs::remove(session.dir() / "db.txt");
  choose(session, 1);
  ASSERT_NO_FATAL_FAILURE(expect_saved_then_exit(session));
  EXPECT_EQ(session.read("db.txt"), one_chain_posted());
  EXPECT_EQ(fs::status(session.dir() / "db.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

struct LockWaitCase {
  const char* name;
  int signal_number;              // sent while the save waits; 0: none
  std::vector<std::string> keys;  // typed while it waits
  int status;                     // -1: the lock is released and the save completes
};
void PrintTo(const LockWaitCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultLockWait : public FaultLedgerShared,
                      public ::testing::WithParamInterface<LockWaitCase> {};

// Another save holds the folder's lock: this one waits, still answering the
// break key and termination signals, and goes on once the lock is free.
TEST_P(FaultLockWait, WaitsAndStillAnswersStops) {
  const LockWaitCase& c = GetParam();
  SessionOptions options;
  options.files = {{"db.txt", one_chain_ledger()}};
  const TmuxSession& session = start_at_prompt(options);
  const auto pid = session.program_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_NO_FATAL_FAILURE(reach_the_choice(session));

  const testing::HeldLock other((session.dir() / ".db.txt.lock").string());
  ASSERT_TRUE(other.lock());
  choose(session, 1);
  // The new ledger is written, and the save waits for the lock.
  auto writing = [&] { return holds_unnamed_file(*pid) || !stray_files(session.dir()).empty(); };
  ASSERT_TRUE(wait_for(writing));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(writing());
  EXPECT_EQ(session.read("db.txt"), one_chain_ledger());
  EXPECT_FALSE(session.read("status").size() > 0) << "the run ended while the lock was held";
  // After a second the panel's bottom line says what the save waits for.
  EXPECT_TRUE(session.wait_for_text(kWaitingForLock)) << session.screen();

  if (c.signal_number != 0) {
    ASSERT_EQ(kill(*pid, c.signal_number), 0);
  }
  if (!c.keys.empty()) session.keys(c.keys);
  if (c.status >= 0) {
    ASSERT_NO_FATAL_FAILURE(expect_exit(session, c.status));
    EXPECT_EQ(session.read("db.txt"), one_chain_ledger());
  } else {
    other.unlock();
    // The bottom line is the panel's frame again.
    EXPECT_TRUE(wait_for([&] {
      return session.screen().find(kWaitingForLock) == std::string::npos;
    })) << session.screen();
    ASSERT_NO_FATAL_FAILURE(expect_saved_then_exit(session));
    EXPECT_EQ(session.read("db.txt"), one_chain_posted());
  }
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Stops, FaultLockWait,
                         ::testing::Values(LockWaitCase{"Term", SIGTERM, {}, 128 + SIGTERM},
                                           LockWaitCase{"Hangup", SIGHUP, {}, 128 + SIGHUP},
                                           LockWaitCase{"Interrupt", SIGINT, {}, 0},
                                           LockWaitCase{"BreakKey", 0, {"C-\\"}, 0},
                                           LockWaitCase{"LockReleased", 0, {}, -1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- kills during a save -------------------------------------------------------

// Whether `got` is `want`; a mismatch is told by sizes and the first
// difference, not by a diff of megabytes.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return ::testing::AssertionFailure()
         << got.size() << " bytes, not " << want.size() << "; they differ from byte "
         << (differ.first - got.begin());
}

// A file of some megabytes, read in one go.
std::string big_file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(fs::file_size(file)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A folder of the test's own, where the runs of one test share a ledger.
class SharedFolder {
 public:
  SharedFolder() {
    std::string pattern = (fs::temp_directory_path() / "zachet-shared-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~SharedFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct KillCase {
  const char* name;
  bool unnamed;  // O_TMPFILE; else the named temporary file
};
void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultKilledWhileSaving : public FaultLedgerShared,
                               public ::testing::WithParamInterface<KillCase> {};

// kill -9 at random moments of the save of a ledger of some megabytes:
// db.txt is always the whole old or the whole new ledger. The unnamed way
// leaves no named file but a whole new ledger (its last step, between the
// link and the rename); the named way may leave one of any length. A save
// that completes clears what the killed ones left.
TEST_P(FaultKilledWhileSaving, LeavesTheWholeOldOrTheWholeNewLedger) {
  const KillCase& c = GetParam();
  if (!c.unnamed && run_process({ZACHET_NO_TMPFILE, "--check"}).status != 0)
    GTEST_SKIP() << "no seccomp filter to refuse O_TMPFILE";
  // The sanitizer build is slow to load a big ledger: fewer kills with it.
  const auto fast_program = unsanitized_program();
  const int kills = fast_program ? 20 : 6;
  std::string filler;
  for (int i = 0; i < 250'000; ++i)
    filler +=
        fact_text(joined({"F", std::to_string(i)}), 1, joined({"G", std::to_string(i % 997)}));
  const std::string old_ledger = fact_text("A", 10, "B") + filler;
  const std::string new_ledger = fact_text("A", 6, "B") + filler;

  const SharedFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path ledger = folder.path() / "db.txt";
  SessionOptions options;
  if (fast_program) options.program = *fast_program;
  if (!c.unnamed) options.command_prefix = {ZACHET_NO_TMPFILE};
  for (const std::string& word : in_folder(folder.path())) options.command_prefix.push_back(word);

  // Up to the chain number, then `then` once it is typed.
  auto run = [&](const std::function<void(const TmuxSession&, pid_t)>& then) {
    std::ofstream(ledger, std::ios::binary | std::ios::trunc) << old_ledger;
    TmuxSession session(options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_until(shows_prompt)) << session.screen();
    const auto pid = session.program_pid();
    ASSERT_TRUE(pid.has_value());
    ASSERT_NO_FATAL_FAILURE(reach_the_choice(session));
    choose(session, 1);
    then(session, *pid);
  };

  // One whole save first, to know how long it takes from the key on.
  std::chrono::steady_clock::duration save_time{};
  ASSERT_NO_FATAL_FAILURE(run([&](const TmuxSession& session, pid_t) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.wait_for_text(kPressAnyKey, 20s)) << session.screen();
    save_time = std::chrono::steady_clock::now() - start;
    session.keys({"Space"});
    ASSERT_TRUE(session.wait_for_exit().has_value());
  }));
  ASSERT_TRUE(same_bytes(big_file_bytes(ledger), new_ledger));

  std::mt19937 random(c.unnamed ? 1 : 2);
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(save_time).count());
  int kept_old = 0;
  int made_new = 0;
  std::vector<std::string> named_left;
  for (int k = 0; k < kills; ++k) {
    const long delay = moment(random);
    SCOPED_TRACE(joined({"kill ", std::to_string(k), " after ", std::to_string(delay), " us"}));
    ASSERT_NO_FATAL_FAILURE(run([&](const TmuxSession& session, pid_t pid) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      ASSERT_EQ(kill(pid, SIGKILL), 0);
      EXPECT_EQ(session.wait_for_exit(), std::optional<int>(128 + SIGKILL));
    }));
    const std::string now = big_file_bytes(ledger);
    EXPECT_TRUE(now == old_ledger || same_bytes(now, new_ledger));
    (now == old_ledger ? kept_old : made_new) += 1;
    for (const std::string& name : stray_files(folder.path())) {
      if (std::find(named_left.begin(), named_left.end(), name) != named_left.end()) continue;
      named_left.push_back(name);
      if (c.unnamed) {
        EXPECT_TRUE(same_bytes(big_file_bytes(folder.path() / name), new_ledger)) << name;
      }
    }
  }
  std::cout << kills << " kills after 0 to "
            << std::chrono::duration_cast<std::chrono::milliseconds>(save_time).count()
            << " ms: " << kept_old << " old ledger, " << made_new << " new, " << named_left.size()
            << " named temporary files left\n";

  ASSERT_NO_FATAL_FAILURE(run([&](const TmuxSession& session, pid_t) {
    ASSERT_TRUE(session.wait_for_text(kPressAnyKey, 20s)) << session.screen();
    session.keys({"Space"});
    ASSERT_TRUE(session.wait_for_exit().has_value());
  }));
  EXPECT_TRUE(same_bytes(big_file_bytes(ledger), new_ledger));
  EXPECT_EQ(stray_files(folder.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, FaultKilledWhileSaving,
                         ::testing::Values(KillCase{"UnnamedTemporaryFile", true},
                                           KillCase{"NamedTemporaryFile", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The batch commands refuse a terminal too, at once: reading one would wait
// for ever, and a pseudo-terminal nobody writes to never ends.
TEST(FaultBatchLedger, ATerminalLedgerIsRefusedAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  for (const std::string& device : {std::string("/dev/ptmx"), pty}) {
    SCOPED_TRACE(device);
    std::string dir = (fs::temp_directory_path() / "zachet-batch-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    fs::create_symlink(device, fs::path(dir) / "db.txt");
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result = run_process(
        {"sh", "-c", joined({"cd '", dir, "' && exec '", ZACHET_PROGRAM, "' --count A 5"})});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(result.status, kCannotOpen % 256);
    EXPECT_TRUE(result.err.starts_with("zachet: db.txt: error 1027")) << result.err;
    fs::remove_all(dir);
  }
  close(master);
}

// --- memory running out ------------------------------------------------------

class FaultAddressSpaceLimit : public FaultInTmux, public ::testing::WithParamInterface<int> {};

// The search needs about 300 MB on the release build; the limits let the
// program start but not finish.
TEST_P(FaultAddressSpaceLimit, ReportsAndRestoresTheTerminal) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  const std::string ledger = layered_ledger();
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", messages}};
  options.program = *program;
  options.command_prefix = {"prlimit", joined({"--as=", std::to_string(GetParam() << 20)})};
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "S", "5"));
  ASSERT_TRUE(session.wait_for_text(kPressSpace)) << session.screen();
  // Either kind of memory may run out first; the report names no call site.
  const int number =
      session.screen().find("Message:1003") != std::string::npos ? kWorkingMemory : kStoredMemory;
  ASSERT_NO_FATAL_FAILURE(
      expect_report_then_exit(session, std::nullopt, number, message_text(messages, number)));
  EXPECT_EQ(session.read("stderr.txt"), "");
  EXPECT_EQ(session.read("db.txt"), ledger);
}

// ICU's data library alone maps 31 MB, so the least limit starts at 64.
INSTANTIATE_TEST_SUITE_P(Megabytes, FaultAddressSpaceLimit, ::testing::Values(64, 150, 250),
                         [](const auto& case_info) {
                           return joined({"MiB", std::to_string(case_info.param)});
                         });

// The chain table's own bound, set by ZACHET_MEMORY, stops the search with
// 1007 long before the system would have to.
TEST_F(FaultInTmux, TheChainTableStopsAtItsBound) {
  const std::string ledger = layered_ledger();
  const std::string messages = example("TALVEN.ERR");
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", messages}};
  options.environment = {"ZACHET_MEMORY=4"};
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "S", "5"));
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, std::nullopt, kStoredMemory,
                                                  message_text(messages, kStoredMemory)));
  EXPECT_EQ(session.read("stderr.txt"), "");
  EXPECT_EQ(session.read("db.txt"), ledger);
}

TEST_F(FaultInTmux, AMalformedMemorySettingIsRefused) {
  SessionOptions options;
  options.files = {{"db.txt", example("db.txt")}};
  options.environment = {"ZACHET_MEMORY=4G"};
  const TmuxSession& session = start(options);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 2));
  EXPECT_EQ(session.read("stderr.txt"),
            "zachet: ZACHET_MEMORY must be a whole number of MiB from 1 up\n");
}

TEST_F(FaultInTmux, AMalformedThreadsSettingIsRefused) {
  SessionOptions options;
  options.files = {{"db.txt", example("db.txt")}};
  options.environment = {"ZACHET_THREADS=0"};
  const TmuxSession& session = start(options);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 2));
  EXPECT_EQ(session.read("stderr.txt"),
            "zachet: ZACHET_THREADS must be a whole number from 1 to 64\n");
}

// The least address space the program can be loaded in, to the page, found
// by halving; below it the loader gives up before the program runs.
std::optional<std::size_t> least_loadable(const std::string& program) {
  auto loads = [&](std::size_t bytes) {
    return run_process({"prlimit", joined({"--as=", std::to_string(bytes)}), program, "--version"})
               .status == 0;
  };
  std::size_t low = std::size_t{1} << 20;
  std::size_t high = std::size_t{64} << 20;
  if (loads(low) || !loads(high)) return std::nullopt;
  while (high - low > 4096) {
    const std::size_t middle = (low + high) / 2 / 4096 * 4096;
    (loads(middle) ? high : low) = middle;
  }
  return high;
}

// From the least it can be loaded in up to where the dialogue starts, every
// limit gives the dialogue or "Insufficient memory" with status 1, never an
// abort, and the terminal as it was.
TEST_F(FaultInTmux, TooLittleMemoryToStartIsSaidInOneLine) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  const auto least = least_loadable(*program);
  ASSERT_TRUE(least.has_value());
  bool refused = false;
  bool started = false;
  for (const std::size_t more_kib : {0, 16, 64, 256, 512, 1024, 1536, 2048, 4096}) {
    const std::size_t limit = *least + more_kib * 1024;
    SCOPED_TRACE(joined({"--as=", std::to_string(limit)}));
    SessionOptions options;
    options.program = *program;
    options.command_prefix = {"prlimit", joined({"--as=", std::to_string(limit)})};
    const TmuxSession& session = start(options);
    ASSERT_TRUE(wait_for([&] {
      return fs::exists(session.dir() / "status") || shows_prompt(session.screen());
    })) << session.screen();
    if (shows_prompt(session.screen())) {
      started = true;
      session.keys({"Escape"});
      ASSERT_NO_FATAL_FAILURE(expect_exit(session, 0));
      continue;
    }
    refused = true;
    ASSERT_NO_FATAL_FAILURE(expect_exit(session, 1));
    EXPECT_NE(session.screen().find("Insufficient memory"), std::string::npos) << session.screen();
    EXPECT_EQ(session.read("stderr.txt"), "");
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(started);
}

// --- signals at the waits ---------------------------------------------------

enum class Wait { DebtorPrompt, ChainKey, NumberPrompt, ClosingKey, Search };

struct SaveSignalCase {
  const char* name;
  int signal_number;
  Wait wait;
  int status;
};
void PrintTo(const SaveSignalCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultSignalAtAWait : public FaultInTmux,
                           public ::testing::WithParamInterface<SaveSignalCase> {};

TEST_P(FaultSignalAtAWait, EndsTheRunAndKeepsTheLedger) {
  const SaveSignalCase& c = GetParam();
  const bool searching = c.wait == Wait::Search;
  const std::string ledger =
      searching ? endless_search_ledger() : fact_text("A", 10, "B") + fact_text("C", 7, "D");
  // Four off the only chain, B A; the other debt as it was.
  const std::string posted = fact_text("A", 6, "B") + fact_text("C", 7, "D");
  SessionOptions options;
  options.files = {{"db.txt", ledger}, {"TALVEN.ERR", example("TALVEN.ERR")}};
  const TmuxSession& session = start_at_prompt(options);
  const auto pid = session.program_pid();
  ASSERT_TRUE(pid.has_value());

  std::string expected_ledger = ledger;
  if (searching) {
    // A fifth of a second of work past the prompt: only the search takes that.
    const long idle = cpu_ticks(*pid);
    ASSERT_GE(idle, 0);
    ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "F0", "5"));
    const long busy = idle + sysconf(_SC_CLK_TCK) / 5;
    ASSERT_TRUE(wait_for([&] { return cpu_ticks(*pid) >= busy; })) << cpu_ticks(*pid);
  } else if (c.wait != Wait::DebtorPrompt) {
    ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "A", "4"));
    ASSERT_NO_FATAL_FAILURE(wait_for_chain(session, 1));
    if (c.wait != Wait::ChainKey) {
      session.keys({"Space"});
      ASSERT_TRUE(session.wait_for_text(kAskNumber)) << session.screen();
    }
    if (c.wait == Wait::ClosingKey) {
      choose(session, 1);
      ASSERT_TRUE(session.wait_for_text(kPressAnyKey)) << session.screen();
      expected_ledger = posted;
      ASSERT_EQ(session.read("db.txt"), posted);
    }
  }
  // Still searching: not one chain found yet.
  if (searching) {
    EXPECT_EQ(session.screen().find("Цепочка номер"), std::string::npos) << session.screen();
  }
  ASSERT_EQ(kill(*pid, c.signal_number), 0);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, c.status));
  EXPECT_EQ(session.read("db.txt"), expected_ledger);
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Delivered, FaultSignalAtAWait,
    ::testing::Values(
        SaveSignalCase{"TermAtTheDebtorPrompt", SIGTERM, Wait::DebtorPrompt, 143},
        SaveSignalCase{"TermAtTheClosingKey", SIGTERM, Wait::ClosingKey, 143},
        SaveSignalCase{"TermDuringTheSearch", SIGTERM, Wait::Search, 143},
        SaveSignalCase{"HangupAtAChain", SIGHUP, Wait::ChainKey, 129},
        SaveSignalCase{"HangupAtTheNumberPrompt", SIGHUP, Wait::NumberPrompt, 129},
        SaveSignalCase{"HangupDuringTheSearch", SIGHUP, Wait::Search, 129},
        SaveSignalCase{"InterruptAtTheNumberPrompt", SIGINT, Wait::NumberPrompt, 0},
        SaveSignalCase{"InterruptAtTheClosingKey", SIGINT, Wait::ClosingKey, 0},
        SaveSignalCase{"InterruptDuringTheSearch", SIGINT, Wait::Search, 0},
        // Every other signal whose default ends the process ends the run
        // as SIGTERM does.
        SaveSignalCase{"User1AtTheDebtorPrompt", SIGUSR1, Wait::DebtorPrompt, 128 + SIGUSR1},
        SaveSignalCase{"AlarmAtAChain", SIGALRM, Wait::ChainKey, 128 + SIGALRM},
        SaveSignalCase{"User1DuringTheSearch", SIGUSR1, Wait::Search, 128 + SIGUSR1},
        SaveSignalCase{"User2DuringTheSearch", SIGUSR2, Wait::Search, 128 + SIGUSR2},
        SaveSignalCase{"AlarmDuringTheSearch", SIGALRM, Wait::Search, 128 + SIGALRM},
        SaveSignalCase{"VirtualAlarmDuringTheSearch", SIGVTALRM, Wait::Search, 128 + SIGVTALRM},
        SaveSignalCase{"ProfilingDuringTheSearch", SIGPROF, Wait::Search, 128 + SIGPROF},
        SaveSignalCase{"PowerDuringTheSearch", SIGPWR, Wait::Search, 128 + SIGPWR},
        SaveSignalCase{"BadCallDuringTheSearch", SIGSYS, Wait::Search, 128 + SIGSYS},
        SaveSignalCase{"TrapDuringTheSearch", SIGTRAP, Wait::Search, 128 + SIGTRAP},
        SaveSignalCase{"CpuTimeDuringTheSearch", SIGXCPU, Wait::Search, 128 + SIGXCPU},
        SaveSignalCase{"PollDuringTheSearch", SIGIO, Wait::Search, 128 + SIGIO},
        SaveSignalCase{"StackFaultDuringTheSearch", SIGSTKFLT, Wait::Search, 128 + SIGSTKFLT},
        SaveSignalCase{"RealTimeDuringTheSearch", SIGRTMIN + 1, Wait::Search, 128 + SIGRTMIN + 1},
        SaveSignalCase{"LastRealTimeAtTheNumberPrompt", SIGRTMAX, Wait::NumberPrompt,
                       128 + SIGRTMAX}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A write past the file-size limit or into a closed pipe must fail, not
// kill: the signals that would say so are ignored, sent or not.
TEST_F(FaultInTmux, SignalsOfFailedWritesAreIgnored) {
  SessionOptions options;
  options.files = {{"db.txt", fact_text("A", 10, "B")}};
  const TmuxSession& session = start_at_prompt(options);
  const auto pid = session.program_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(*pid, SIGPIPE), 0);
  ASSERT_EQ(kill(*pid, SIGXFSZ), 0);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "A", "4"));
  ASSERT_NO_FATAL_FAILURE(wait_for_chain(session, 1));
  ASSERT_EQ(kill(*pid, SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 128 + SIGTERM));
}

// The search outruns a processor-time limit: SIGXCPU ends the run in order.
TEST_F(FaultInTmux, ACpuLimitEndsTheSearchAndGivesTheTerminalBack) {
  const std::string ledger = endless_search_ledger();
  SessionOptions options;
  options.files = {{"db.txt", ledger}};
  // One second, then SIGXCPU every second, SIGKILL at ten.
  options.command_prefix = {"prlimit", "--cpu=1:10"};
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "F0", "5"));
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 128 + SIGXCPU));
  EXPECT_EQ(session.read("db.txt"), ledger);
  EXPECT_EQ(stray_files(session.dir()), std::vector<std::string>{});
}

// --- names full of terminal controls ------------------------------------------

// The code page 866 glyph of each byte, as the screen must show it.
std::string glyph_of(unsigned char byte) {
  // clang-format off
  static const char* const kControls[32] = {
      " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
      "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  static const char* const kUpper[128] = {
      "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
      "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
      "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
      "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
      "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
      "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
      "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
      "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00a0"};
  // clang-format on
  if (byte < 0x20) return kControls[byte];
  if (byte == 0x7F) return "⌂";
  if (byte >= 0x80) return kUpper[byte - 0x80];
  return std::string(1, static_cast<char>(byte));
}

std::string glyphs_of(std::string_view name) {
  std::string out;
  for (const char c : name) out += glyph_of(static_cast<unsigned char>(c));
  return out;
}

// A name as the ledger writes it: quote and backslash escaped, all else raw.
std::string ledger_form(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '"' || c == '\\')
      out += {'\\', c};
    else
      out.push_back(c);
  }
  return out;
}

std::vector<std::string> hostile_names() {
  const std::string esc = "\x1b";
  // Tab, line feed and carriage return lay out text in the window: left out.
  std::string controls;
  for (int byte = 1; byte < 0x20; ++byte)
    if (byte != '\t' && byte != '\n' && byte != '\r') controls.push_back(static_cast<char>(byte));
  controls.push_back('\x7f');
  std::string upper_low;
  std::string upper_high;
  for (int byte = 0x80; byte < 0xC0; ++byte) upper_low.push_back(static_cast<char>(byte));
  for (int byte = 0xC0; byte < 0x100; ++byte) upper_high.push_back(static_cast<char>(byte));
  const std::string csi = esc + "[2J" + esc + "[31mred" + esc + "[H";
  const std::string osc = esc + "]0;owned\x07" + "title" + esc + "]2;owned" + esc + "\\";
  return {csi, osc, controls, upper_low, upper_high};
}

// Names of the same lengths, each of one letter of its own.
std::vector<std::string> harmless_names() {
  std::vector<std::string> names = hostile_names();
  char letter = 'a';
  for (std::string& name : names) name.assign(name.size(), letter++);
  return names;
}

// Start owes the first name, each name the next; the last owes nothing.
std::string chain_ledger(const std::vector<std::string>& names) {
  std::string ledger = fact_text("Start", 100, ledger_form(names.front()));
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    ledger += fact_text(ledger_form(names[i]), 100, ledger_form(names[i + 1]));
  return ledger;
}

constexpr const char kPaneModes[] =
    "#{pane_title}|#{alternate_on} #{cursor_flag} #{insert_flag} #{keypad_flag} "
    "#{keypad_cursor_flag} #{origin_flag} #{wrap_flag} #{mouse_any_flag} #{mouse_sgr_flag} "
    "#{mouse_utf8_flag} #{window_bell_flag} #{scroll_region_upper} #{scroll_region_lower} "
    "#{cursor_x} #{cursor_y}";

class FaultHostileNames : public FaultInTmux {
 protected:
  struct Run {
    std::unique_ptr<TmuxSession> session;
    std::string title_before;
    std::string screen;
    std::string styled;
    std::string modes_listing;
    std::string modes_after;
  };

  // Lists the chain through `names`, then chooses none.
  static void run(const std::vector<std::string>& names, Run& out) {
    SessionOptions options;
    options.files = {{"db.txt", chain_ledger(names)}};
    out.session = std::make_unique<TmuxSession>(options);
    const TmuxSession& session = *out.session;
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for_text(kAskDebtor)) << session.screen();
    out.title_before = session.display("#{pane_title}");
    ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Start", "100"));
    ASSERT_NO_FATAL_FAILURE(wait_for_chain(session, 1));
    out.screen = session.screen();
    out.styled = session.styled_screen();
    out.modes_listing = session.display(kPaneModes);
    session.keys({"Space"});
    ASSERT_TRUE(session.wait_for_text(kAskNumber)) << session.screen();
    choose(session, 0);
    ASSERT_TRUE(session.wait_for_text(kPressAnyKey)) << session.screen();
    session.keys({"Space"});
    ASSERT_NO_FATAL_FAILURE(expect_exit(session, 0));
    ASSERT_TRUE(session.wait_for_text(kShellAfter)) << session.screen();
    out.modes_after = session.display(kPaneModes);
  }
};

TEST_F(FaultHostileNames, ShowAsGlyphsAndNeverDriveThePane) {
  const std::vector<std::string> names = hostile_names();
  Run hostile;
  Run harmless;
  {
    SCOPED_TRACE("hostile names");
    ASSERT_NO_FATAL_FAILURE(run(names, hostile));
  }
  {
    SCOPED_TRACE("harmless names");
    ASSERT_NO_FATAL_FAILURE(run(harmless_names(), harmless));
  }

  // The chain from the firm that owes nothing back to Start, a name a row.
  const auto heading = row_of(hostile.screen, "Цепочка номер 1:");
  ASSERT_TRUE(heading.has_value()) << hostile.screen;
  std::vector<std::size_t> name_rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t row = *heading + 1 + i;
    SCOPED_TRACE("row " + std::to_string(row));
    name_rows.push_back(row);
    const std::string& name = names[names.size() - 1 - i];
    EXPECT_EQ(cells_of(line_at(hostile.screen, row), 6, static_cast<int>(name.size())),
              glyphs_of(name))
        << hostile.screen;
  }
  EXPECT_EQ(cells_of(line_at(hostile.screen, *heading + 1 + names.size()), 6, 5), "Start");

  // Not cleared, not moved: every other row as with harmless names, and the
  // earlier dialogue still there.
  const auto hostile_lines = lines_of(hostile.screen);
  const auto harmless_lines = lines_of(harmless.screen);
  ASSERT_EQ(hostile_lines.size(), harmless_lines.size());
  for (std::size_t row = 0; row < hostile_lines.size(); ++row) {
    if (std::find(name_rows.begin(), name_rows.end(), row) != name_rows.end()) continue;
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(hostile_lines[row], harmless_lines[row]);
  }
  EXPECT_TRUE(row_of(hostile.screen, std::string(kAskDebtor) + "Start").has_value())
      << hostile.screen;

  // Only the program's own colours, cell for cell.
  const auto hostile_cells = parse_styled(hostile.styled);
  const auto harmless_cells = parse_styled(harmless.styled);
  ASSERT_EQ(hostile_cells.size(), harmless_cells.size());
  for (std::size_t row = 0; row < hostile_cells.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_EQ(hostile_cells[row].size(), harmless_cells[row].size());
    const auto differs =
        std::mismatch(hostile_cells[row].begin(), hostile_cells[row].end(),
                      harmless_cells[row].begin(), [](const StyledCell& a, const StyledCell& b) {
                        return a.foreground == b.foreground && a.background == b.background &&
                               a.bold == b.bold && a.reverse == b.reverse;
                      });
    EXPECT_EQ(differs.first, hostile_cells[row].end())
        << "column " << (differs.first - hostile_cells[row].begin());
  }

  // No title set, no mode changed, while listing and after the run.
  EXPECT_EQ(hostile.session->display("#{pane_title}"), hostile.title_before);
  EXPECT_EQ(hostile.modes_listing.find("owned"), std::string::npos) << hostile.modes_listing;
  EXPECT_EQ(hostile.modes_listing, harmless.modes_listing);
  EXPECT_EQ(hostile.modes_after, harmless.modes_after);
  EXPECT_EQ(hostile.title_before, harmless.title_before);
}

// --- a bad line, reported with a message that tries to drive the pane -------

// --- batch commands: memory and standard output ----------------------------

// 30 firms that each owe every other and Z, who owes nothing: more chains
// than any run will see.
std::string complete_ledger() {
  const auto name = [](int i) { return joined({i < 10 ? "F0" : "F", std::to_string(i)}); };
  std::string ledger;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j)
      if (i != j) ledger += fact_text(name(i), 100, name(j));
    ledger += fact_text(name(i), 100, "Z");
  }
  return ledger;
}

// The batch commands run by sh in a scratch folder holding db.txt, with the
// program as "$2".
class FaultBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zachet-batch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void write_ledger(const std::string& bytes) const {
    std::ofstream(dir_ / "db.txt", std::ios::binary) << bytes;
  }
  ProcessResult run_script(std::string_view script,
                           const std::string& program = ZACHET_PROGRAM) const {
    return run_process(
        {"sh", "-c", joined({"cd \"$1\" || exit 99\n", script}), "sh", dir_.string(), program});
  }
  fs::path dir_;
};

// The count needs memory for the path alone: it used to keep every chain and
// grow by some 200 MB a second until the system killed it.
TEST_F(FaultBatch, CountingTakesNoMoreMemoryAsItGoesOn) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  write_ledger(complete_ledger());
  const ProcessResult result = run_script(
      "\"$2\" --count F00 100 > /dev/null &\n"
      "pid=$!\n"
      "sleep 2\n"
      "grep VmHWM /proc/$pid/status\n"
      "kill $pid\n"
      "{ wait $pid; echo \"ended $?\"; } 2> /dev/null\n",  // without the shell's own note
      *program);
  std::istringstream lines(result.out);
  std::string label;
  long peak_kb = -1;
  lines >> label >> peak_kb;
  ASSERT_EQ(label, "VmHWM:") << result.out << result.err;
  // About 8 MB is the program and its libraries (ICU, OpenSSL) at start.
  EXPECT_LT(peak_kb, 16'000) << result.out;
  EXPECT_NE(result.out.find("ended 143"), std::string::npos)  // still counting when stopped
      << result.out;
  EXPECT_EQ(result.err, "");
}

TEST_F(FaultBatch, AFullDiskIsReportedWithStatus74) {
  write_ledger(example("db.txt"));
  const std::string full = "zachet: standard output: No space left on device\n";
  const struct {
    const char* command;
    int status;
    std::string err;
  } cases[] = {
      {"--list Альфа 1000", 74, full},
      {"--count Альфа 1000", 74, full},
      {"--help", 74, full},
      {"--version", 74, full},
      {"--list Фобос 5", 0, ""},  // owes nothing: nothing to write, so nothing lost
      {"--list Nobody 5", 4, "zachet: no firm named \"Nobody\" in db.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProcessResult result = run_script(joined({"exec \"$2\" ", c.command, " > /dev/full"}));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
}

// A sheet whose second row opens a field of 300 MB (a sparse file: zero
// bytes that cost no disk) and one of /dev/zero's endless field: import
// refuses the field as soon as it passes the longest a line of db.txt can
// hold, under an address-space limit far below it (64 MiB, of which ICU's
// data, mapped at the start, takes 31). It used to gather the whole field
// (a 100 MB one reached 590 MB) and end in 1003.
TEST_F(FaultBatch, AnEndlessFieldOfASheetIsRefusedInLittleMemory) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  { std::ofstream(dir_ / "huge.csv", std::ios::binary) << "debtor,amount,creditor\r\n\""; }
  fs::resize_file(dir_ / "huge.csv", std::uintmax_t{300} << 20);
  const std::string too_long =
      "is longer than 131400 bytes, more than a line of db.txt can hold: the rows after it "
      "are not read\n";
  const struct {
    const char* sheet;
    std::string err;
  } cases[] = {
      {"huge.csv", "zachet: huge.csv: row 2: field 1 " + too_long +
                       "zachet: huge.csv: 1 problem (read as UTF-8, guessed; --encoding tells it); "
                       "new.txt was not written\n"},
      {"/dev/zero", "zachet: /dev/zero: row 1: field 1 " + too_long +
                        "zachet: /dev/zero: 1 problem (read as UTF-8, guessed; --encoding tells "
                        "it); new.txt was not written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    const ProcessResult result = run_script(joined({"exec prlimit --as=", std::to_string(64 << 20),
                                                    " \"$2\" import -f new.txt ", c.sheet}),
                                            *program);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "new.txt"));
  }
}

// Twelve firms a level, six levels below S: 12^6 = 2,985,984 chains from a
// ledger of 732 debts. Written as JSON Lines as they are found, some
// 226 MB of them pass through an address space of 96 MiB; a report that
// gathered its records first could not.
TEST_F(FaultBatch, AListingOfMillionsOfChainsInJsonTakesLittleMemory) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  constexpr int kWidth = 12;
  constexpr int kLevels = 6;
  const auto name = [](int level, int i) {
    return level == 0 ? std::string("S")
                      : joined({"F", std::to_string(1 + (level - 1) * kWidth + i)});
  };
  std::string ledger;
  for (int level = 0; level < kLevels; ++level)
    for (int from = 0; from < (level == 0 ? 1 : kWidth); ++from)
      for (int to = 0; to < kWidth; ++to)
        ledger += fact_text(name(level, from), 5, name(level + 1, to));
  write_ledger(ledger);
  const ProcessResult result =
      run_script(joined({"exec prlimit --as=", std::to_string(96 << 20),
                         " \"$2\" list S 100 --format json | awk 'END { print NR; print $0 }'"}),
                 *program);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "2985985\n"
            "{\"summary\":{\"chains\":2985984,\"names\":20901888,\"more\":false}}\n");
  EXPECT_EQ(result.err, "");
}

// `| head -1` takes one line and goes: the listing ends at once and quietly,
// with 0: SIGPIPE is ignored, inherited or not.
TEST_F(FaultBatch, AReaderThatGoesEndsTheListingQuietly) {
  write_ledger(complete_ledger());
  const struct {
    const char* what;
    const char* prefix;
    std::vector<std::string> statuses;  // the program's own, as sh reports it
  } cases[] = {
      {"SIGPIPE as inherited", "", {"0"}},
      {"SIGPIPE ignored", "trap '' PIPE\n", {"0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result = run_script(
        joined({c.prefix, "{ \"$2\" --list F00 100; echo \"zachet $?\" >&2; } | head -1\n"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "1\t100\tZ\tF00\n");
    ASSERT_TRUE(result.err.starts_with("zachet ")) << result.err;  // no message before it
    const std::string status = trimmed(result.err.substr(7, result.err.find('\n') - 7));
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
        << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

struct BadLineCase {
  const char* name;
  const char* line;
  int number;
};
void PrintTo(const BadLineCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultBadLine : public FaultInTmux, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(FaultBadLine, ShowsItsNumberAndTheMessageAsGlyphs) {
  const BadLineCase& c = GetParam();
  // The message sets the title, rings the bell and clears the screen if sent raw.
  const std::string hostile = "bad \x1B]0;owned\x07\x1B[2J";
  SessionOptions options;
  options.files = {{"db.txt", example("db.txt") + c.line + "\r\n"},
                   {"TALVEN.ERR", joined({std::to_string(c.number), hostile, "\r\n"})}};
  const TmuxSession& session = start_at_prompt(options);
  const std::string title = session.display("#{pane_title}");
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  ASSERT_TRUE(session.wait_for_text(kPressSpace, 5s)) << session.screen();
  EXPECT_TRUE(
      shows_report(session.screen(), kLoadSite, c.number, "bad \u2190]0;owned\u2022\u2190[2J"));
  EXPECT_EQ(session.display("#{pane_title}"), title);
  session.keys({"Space"});
  expect_exit(session, c.number % 256);
}

INSTANTIATE_TEST_SUITE_P(Lines, FaultBadLine,
                         ::testing::Values(BadLineCase{"NotAFact", "cep(\"A\",5)", 1107},
                                           BadLineCase{"NoParenthesis", "db_dan", 1108},
                                           BadLineCase{"NoQuote", "db_dan(A,5,\"B\")", 1103},
                                           BadLineCase{"BadAmount", "db_dan(\"A\",+5,\"B\")", 1101},
                                           BadLineCase{"NoComma", "db_dan(\"A\",5 ,\"B\")", 1109}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- a huge message file -------------------------------------------------------

// Nothing of a 64 GiB message file without one line end is worth waiting for.
TEST_F(FaultInTmux, AHugeMessageFileDoesNotHoldUpTheReport) {
  SessionOptions options;
  options.prepare = [](const fs::path& dir) {
    const int fd = open((dir / "TALVEN.ERR").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{64} << 30), 0);
    close(fd);
  };
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  ASSERT_NO_FATAL_FAILURE(
      expect_report_then_exit(session, kLoadSite, kCannotOpen, "No error messages"));
}

}  // namespace
}  // namespace zachet::e2e
