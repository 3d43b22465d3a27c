// Faults end to end on the built program: saves that cannot be made, files
// the user may not touch, ledgers that are no plain file, memory running
// out, signals at the waits, and names full of terminal controls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/tmux_fixture.h"
#include "e2e/tmux_session.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char kAskNumber[] = "Введите номер цепочки: ";
constexpr const char kChainSum[] = "Сумма зачета:";
constexpr const char kOffsetDone[] = "Зачет произведен.";
constexpr const char kReportHead[] = "TALVEN ERROR";
constexpr const char kPressSpace[] = "Press the SPACE bar";
constexpr int kLoadSite = 802;
constexpr int kSaveSite = 2536;
constexpr int kCannotOpen = 1027;
constexpr int kWriteFailed = 2001;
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

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

std::string fact(std::string_view debtor, int sum, std::string_view creditor) {
  std::string line = "db_dan(\"";
  line += debtor;
  line += "\",";
  line += std::to_string(sum);
  line += ",\"";
  line += creditor;
  line += "\")\r\n";
  return line;
}

// Start owes 8 firms of level 1; each firm of a level owes every firm of the
// next; level 8 owes nothing: 8^8 chains, some 300 MB on the release build.
std::string layered_ledger() {
  std::string ledger;
  auto firm = [](int level, int index) {
    return joined({"L", std::to_string(level), "F", std::to_string(index)});
  };
  for (int j = 0; j < 8; ++j) ledger += fact("S", 100, firm(1, j));
  for (int level = 1; level < 8; ++level)
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) ledger += fact(firm(level, i), 100, firm(level + 1, j));
  return ledger;
}

// Every firm owes every other and none owes nothing: the search walks all
// 13! and more simple paths and finds no chain, in little memory.
std::string endless_search_ledger() {
  std::string ledger;
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j)
      if (i != j)
        ledger += fact(joined({"F", std::to_string(i)}), 100, joined({"F", std::to_string(j)}));
  return ledger;
}

// The sample ledger and unrelated debts after it, a few kilobytes in all.
std::string padded_sample() {
  std::string ledger = example("db.txt");
  for (int i = 0; i < 200; ++i)
    ledger += fact(joined({"Pad", std::to_string(i)}), 1, joined({"Reserve", std::to_string(i)}));
  return ledger;
}

bool built_with_asan(const fs::path& binary) {
  return file_bytes(binary).find("__asan_init") != std::string::npos;
}

// A binary that can run under an address-space limit: the one under test
// unless it carries AddressSanitizer, else the release build beside it.
std::optional<std::string> unsanitized_program() {
  if (!built_with_asan(ZACHET_PROGRAM)) return std::string(ZACHET_PROGRAM);
  const fs::path release = source_dir() / "build" / "release" / "src" / "zachet";
  if (fs::exists(release) && !built_with_asan(release)) return release.string();
  return std::nullopt;
}

bool command_works(const std::vector<std::string>& argv) {
  return run_process(argv).status == 0;
}

std::vector<std::string> dot_files(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) found.push_back(name);
  }
  return found;
}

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
  const TmuxSession& session = start_at_prompt(options);
  ASSERT_NO_FATAL_FAILURE(enter_inputs(session, "Альфа", "1000"));
  ASSERT_NO_FATAL_FAILURE(page_through(session, 3));
  choose(session, 1);
  ASSERT_TRUE(session.wait_for_text(kOffsetDone)) << session.screen();
  ASSERT_NO_FATAL_FAILURE(expect_report_then_exit(session, kSaveSite, kWriteFailed,
                                                  message_text(messages, kWriteFailed)));
  EXPECT_EQ(session.read("db.txt"), ledger);
  EXPECT_EQ(dot_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FaultFileSizeLimit,
    ::testing::Values(SizeLimit{"OneByte", [](std::size_t) -> std::size_t { return 1; }},
                      SizeLimit{"HalfTheOldFile", [](std::size_t old) { return old / 2; }},
                      // The failure comes with the last bytes.
                      SizeLimit{"OldFileLess16", [](std::size_t old) { return old - 16; }}),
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
  EXPECT_EQ(dot_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Users, FaultUnprivileged,
                         ::testing::Values(AccessCase{"ReadOnlyLedger", fs::perms(0777),
                                                      fs::perms(0444), true, kSaveSite},
                                           AccessCase{"UnwritableFolder", fs::perms(0555),
                                                      fs::perms(0666), true, kSaveSite},
                                           AccessCase{"UnreadableLedger", fs::perms(0777),
                                                      fs::perms(0000), false, kLoadSite}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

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
  EXPECT_EQ(dot_files(session.dir()), std::vector<std::string>{});
}

bool is_empty_directory(const fs::path& p) {
  return fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p);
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
        KindCase{"EndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                 [](const fs::path& p) {
                   return fs::is_symlink(fs::symlink_status(p)) &&
                          fs::read_symlink(p) == "/dev/zero";
                 },
                 true, kWorkingMemory}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(Megabytes, FaultAddressSpaceLimit, ::testing::Values(48, 150, 250),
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

// --- signals at the waits ---------------------------------------------------

enum class Wait { DebtorPrompt, ChainKey, NumberPrompt, ClosingKey, Search };

struct SignalCase {
  const char* name;
  int signal_number;
  Wait wait;
  int status;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultSignalAtAWait : public FaultInTmux, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(FaultSignalAtAWait, EndsTheRunAndKeepsTheLedger) {
  const SignalCase& c = GetParam();
  const bool searching = c.wait == Wait::Search;
  const std::string ledger =
      searching ? endless_search_ledger() : fact("A", 10, "B") + fact("C", 7, "D");
  // Four off the only chain, B A; the other debt as it was.
  const std::string posted = fact("A", 6, "B") + fact("C", 7, "D");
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
  EXPECT_EQ(dot_files(session.dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Delivered, FaultSignalAtAWait,
    ::testing::Values(SignalCase{"TermAtTheDebtorPrompt", SIGTERM, Wait::DebtorPrompt, 143},
                      SignalCase{"TermAtTheClosingKey", SIGTERM, Wait::ClosingKey, 143},
                      SignalCase{"TermDuringTheSearch", SIGTERM, Wait::Search, 143},
                      SignalCase{"HangupAtAChain", SIGHUP, Wait::ChainKey, 129},
                      SignalCase{"HangupAtTheNumberPrompt", SIGHUP, Wait::NumberPrompt, 129},
                      SignalCase{"HangupDuringTheSearch", SIGHUP, Wait::Search, 129},
                      SignalCase{"InterruptAtTheNumberPrompt", SIGINT, Wait::NumberPrompt, 0},
                      SignalCase{"InterruptAtTheClosingKey", SIGINT, Wait::ClosingKey, 0},
                      SignalCase{"InterruptDuringTheSearch", SIGINT, Wait::Search, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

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
  std::string ledger = fact("Start", 100, ledger_form(names.front()));
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    ledger += fact(ledger_form(names[i]), 100, ledger_form(names[i + 1]));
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
      if (i != j) ledger += fact(name(i), 100, name(j));
    ledger += fact(name(i), 100, "Z");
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
  EXPECT_LT(peak_kb, 10'000) << result.out;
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

// `| head -1` takes one line and goes: the listing ends at once and quietly,
// killed by SIGPIPE as any filter is, or, where SIGPIPE is ignored, with 0.
TEST_F(FaultBatch, AReaderThatGoesEndsTheListingQuietly) {
  write_ledger(complete_ledger());
  const struct {
    const char* what;
    const char* prefix;
    std::vector<std::string> statuses;  // the program's own, as sh reports it
  } cases[] = {
      {"SIGPIPE as inherited", "", {"141", "0"}},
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

}  // namespace
}  // namespace zachet::e2e
