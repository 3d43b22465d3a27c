#include "ledger/fact_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "base/stop.h"
#include "files/sha256.h"
#include "program/device_prompt.h"
#include "support/console_fixture.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::ledger {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using Fault = testing::FaultSystemCalls::Fault;

// Where the file system cannot make a file without a name.
using testing::kNoUnnamedFiles;

const std::string kOld = "db_dan(\"A\",5,\"B\")\r\ndb_dan(\"B\",7,\"C\")\r\n";

// How many descriptors the process holds now.
std::size_t open_descriptors() {
  const fs::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

class FactFileTest : public testing::ConsoleTest {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("db.txt", kOld); }

  // Loads db.txt; 0 or the error number it stopped with.
  std::uint16_t load(files::SystemCalls& calls, bool with_prompt = false) {
    files::FileLayer files(calls, with_prompt ? &prompt_ : nullptr);
    try {
      load_fact_file(files, names_, ledger_);
      return 0;
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(802));
      return error.number;
    }
  }
  std::uint16_t load() { return load(real_); }

  std::uint16_t save(files::SystemCalls& calls, bool with_prompt = false) {
    files::FileLayer files(calls, with_prompt ? &prompt_ : nullptr);
    try {
      save_fact_file(files, names_, ledger_);
      return 0;
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(2536));
      return error.number;
    }
  }

  // What a load of db.txt as it is now gives the save (into a ledger of its own).
  files::LoadedFile loaded_now(const char* path = kFactFileName) {
    files::FileLayer files(real_, nullptr);
    FirmNames names;
    DebtLedger ledger;
    return load_fact_file(files, names, ledger, path);
  }

  // Saves the fixture's ledger over the loaded file.
  std::uint16_t save_loaded(files::SystemCalls& calls, const files::LoadedFile& loaded,
                            bool with_prompt = false, const files::StopCheck& check_stop = {}) {
    files::FileLayer files(calls, with_prompt ? &prompt_ : nullptr);
    try {
      save_fact_file(files, names_, ledger_, loaded, {"test", {}, {}}, check_stop);
      return 0;
    } catch (const zachet::RunTimeError& error) {
      EXPECT_EQ(error.call_site, std::optional<std::uint16_t>(2536));
      return error.number;
    }
  }

  // Runs `operation` with the n-th file call failing with EIO, the prompt
  // answered with `answer` ('-': no prompt at all).
  struct FaultRun {
    std::uint16_t error;
    bool prompted;
  };
  // `standing` faults hold for the whole run besides.
  template <class Operation>
  FaultRun with_fault(std::size_t n, char answer, Operation&& operation,
                      const std::vector<Fault>& standing = {}) {
    testing::FaultSystemCalls faulty;
    faulty.add_fault({"", static_cast<int>(n), EIO});  // first, so it counts every call
    for (const Fault& fault : standing) faulty.add_fault(fault);
    const int waits = terminal_.key_waits();
    if (answer != '-') {
      terminal_.push_pause();
      terminal_.push_byte(static_cast<std::uint8_t>(answer));
    }
    const std::uint16_t error = operation(faulty, answer != '-');
    const bool prompted = terminal_.key_waits() > waits;
    if (answer != '-' && !prompted) terminal_.discard_typeahead();  // the answer was not asked for
    return {error, prompted};
  }
  static constexpr char kAnswers[] = {'-', 'c', 'i', 'r'};

  // Files in the scratch folder other than db.txt and its lock file, which stays.
  // Files beside the ledger other than its lock, its journal and the
  // journal's folder.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename();
      if (name != "db.txt" && name != ".db.txt.lock" && name != "db.txt.journal" &&
          name != "db.txt.journal.d")
        out.push_back(name);
    }
    return out;
  }

  testing::ScratchDir dir_;
  files::PosixSystemCalls real_;
  program::ConsoleDevicePrompt prompt_{console_};
  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

TEST_F(FactFileTest, LoadsAndSavesTheSameBytes) {
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(ledger_.size(), 2u);
  testing::ScratchDir::write_file("db.txt", "");
  EXPECT_EQ(save(real_), 0);
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld);
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// What a line holds behind its fact is ignored by the load and written back
// by the save, carriage returns and all, also when a posting moves the
// debt; the fact itself is written as saving writes it, with CR LF.
TEST_F(FactFileTest, TextBehindAFactIsWrittenBackWithIt) {
  const struct {
    const char* what;
    std::string file;
    std::size_t debts;
    std::string saved;                                       // as it was loaded
    std::vector<std::pair<const char*, const char*>> moved;  // reposted with amount 0, in turn
    std::string posted;
  } cases[] = {
      {"a second fact, a note, CRs in the text, blanks in a fact, no last line end",
       "db_dan(\"A\",5,\"B\")db_dan(\"Z\",2,\"W\")\r\n"
       "db_dan(\"B\",7,\"C\") a note\r\n"
       "db_dan(\"C\",1,\"D\")\r\n"
       "db_dan(\"D\",2,\"E\")x\ry\r\r\n"
       "db_dan(\"E\", 3,\"F\")z\n"
       "db_dan(\"F\",4,\"G\")tail without line end",
       6,
       "db_dan(\"A\",5,\"B\")db_dan(\"Z\",2,\"W\")\r\n"
       "db_dan(\"B\",7,\"C\") a note\r\n"
       "db_dan(\"C\",1,\"D\")\r\n"
       "db_dan(\"D\",2,\"E\")x\ry\r\r\n"
       "db_dan(\"E\",3,\"F\")z\r\n"
       "db_dan(\"F\",4,\"G\")tail without line end\r\n",
       {{"C", "D"}, {"A", "B"}},
       "db_dan(\"A\",0,\"B\")db_dan(\"Z\",2,\"W\")\r\n"
       "db_dan(\"C\",0,\"D\")\r\n"
       "db_dan(\"B\",7,\"C\") a note\r\n"
       "db_dan(\"D\",2,\"E\")x\ry\r\r\n"
       "db_dan(\"E\",3,\"F\")z\r\n"
       "db_dan(\"F\",4,\"G\")tail without line end\r\n"},
      {"CR-only line ends: one line, every byte kept",
       "db_dan(\"A\",5,\"B\")\rdb_dan(\"B\",7,\"C\")\rdb_dan(\"C\",1,\"D\")\r",
       1,
       "db_dan(\"A\",5,\"B\")\rdb_dan(\"B\",7,\"C\")\rdb_dan(\"C\",1,\"D\")\r\n",
       {{"A", "B"}},
       "db_dan(\"A\",0,\"B\")\rdb_dan(\"B\",7,\"C\")\rdb_dan(\"C\",1,\"D\")\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("db.txt", c.file);
    names_ = FirmNames();
    ledger_ = DebtLedger();
    files::FileLayer files(real_, nullptr);
    files::LoadedFile loaded = load_fact_file(files, names_, ledger_);
    EXPECT_EQ(ledger_.size(), c.debts);
    EXPECT_EQ(fact_file_bytes(names_, ledger_), c.saved);
    for (const auto& [debtor, creditor] : c.moved) {
      const std::optional<FirmId> d = names_.find(debtor);
      const std::optional<FirmId> to = names_.find(creditor);
      ASSERT_TRUE(d && to);
      std::optional<std::size_t> first;  // the pair's first debt, by its arrival
      ledger_.list_debts_with_arrivals([&](const Debt& f, std::string_view, std::size_t a) {
        if (f.debtor == *d && f.creditor == *to) first = a;
        return !first;
      });
      ASSERT_TRUE(first);
      ledger_.repost_debt(*first, 0);
    }
    save_fact_file(files, names_, ledger_, loaded, {"test", {}, {}}, {});
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), c.posted);
  }
}

TEST_F(FactFileTest, FilesThatCannotBeLoaded) {
  fs::remove("db.txt");
  EXPECT_EQ(load(), 1027);  // missing
  fs::create_directory("db.txt");
  EXPECT_EQ(load(), 1027);
  fs::remove("db.txt");
  ASSERT_EQ(::mkfifo("db.txt", 0600), 0);
  EXPECT_EQ(load(), 1027);  // at once, without waiting for a writer
  fs::remove("db.txt");
  {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "db.txt");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(load(real_, true), 1027);  // at once: a socket is no device to ask about
    EXPECT_EQ(terminal_.key_waits(), 0);
    ::close(sock);
    fs::remove("db.txt");
  }
  fs::create_symlink("/dev/zero", "db.txt");
  EXPECT_EQ(load(), 1003);  // an endless line stops when the buffer is full
  fs::remove("db.txt");
  testing::ScratchDir::write_file("db.txt", kOld + "garbage\r\n");
  EXPECT_EQ(load(), 1107);
  EXPECT_EQ(ledger_.size(), 2u);  // the lines before the bad one stay loaded
  testing::FaultSystemCalls refused;
  refused.add_fault({"openat", 1, EACCES});  // the file, opened in its folder
  EXPECT_EQ(load(refused), 1027);
}

TEST_F(FactFileTest, ReadErrorsAtThePrompt) {
  const struct {
    char answer;
    std::uint16_t error;
    std::size_t facts;
  } cases[] = {{'r', 0, 2}, {'c', 1027, 0}, {'i', 1027, 0}};
  for (const auto& c : cases) {
    names_ = ledger::FirmNames();
    ledger_ = ledger::DebtLedger();
    testing::FaultSystemCalls calls;
    calls.add_fault({"read", 1, EIO});
    terminal_.push_pause();
    terminal_.push_byte(static_cast<std::uint8_t>(c.answer));
    EXPECT_EQ(load(calls, true), c.error) << c.answer;
    EXPECT_EQ(ledger_.size(), c.facts) << c.answer;
  }
}

TEST_F(FactFileTest, SaveKeepsModeOwnerGroupAndSymbolicLinks) {
  ASSERT_EQ(load(), 0);
  ledger_.append_debt({names_.intern("N"), 1, names_.intern("M")});
  ledger_.repost_debt(ledger_.size() - 1, 1);  // at the front, as a posting puts it
  ASSERT_EQ(::chmod("db.txt", 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("db.txt", 65534, 65534), 0);
  }
  EXPECT_EQ(save(real_), 0);
  struct stat info {};
  ASSERT_EQ(::stat("db.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }

  fs::create_directory("real");
  fs::rename("db.txt", "real/ledger.txt");
  fs::create_symlink("real/ledger.txt", "db.txt");
  EXPECT_EQ(save(real_), 0);
  EXPECT_TRUE(fs::is_symlink("db.txt"));
  EXPECT_EQ(testing::ScratchDir::read_file("real/ledger.txt"), fact_file_bytes(names_, ledger_));
  // No temporary left; the lock file is the target's, beside it.
  std::vector<fs::path> in_real(fs::directory_iterator("real"), fs::directory_iterator());
  std::sort(in_real.begin(), in_real.end());
  EXPECT_EQ(in_real, (std::vector<fs::path>{"real/.ledger.txt.lock", "real/ledger.txt"}));
}

TEST_F(FactFileTest, SaveRefusesWhatIsNoWritableRegularFile) {
  ASSERT_EQ(load(), 0);
  fs::remove("db.txt");
  fs::create_directory("db.txt");
  EXPECT_EQ(save(real_), 1027);
  fs::remove("db.txt");
  fs::create_symlink("/dev/null", "db.txt");
  EXPECT_EQ(save(real_), 1027);
  fs::remove("db.txt");
  testing::ScratchDir::write_file("db.txt", kOld);
  testing::FaultSystemCalls read_only;
  read_only.add_fault({"faccessat", 1, EACCES});
  EXPECT_EQ(save(read_only), 1027);
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld);
}

// A ledger on a read-only file system: the first call of the save that
// meets it is put to the device prompt as a write-protected disk, as any
// other device error, for a loaded ledger as for one saved by its path.
TEST_F(FactFileTest, AWriteProtectedDiskIsPutToThePrompt) {
  struct Asked : files::DevicePrompt {
    explicit Asked(files::DeviceAnswer given) : answer(given) {}
    files::DeviceAnswer ask(const files::DeviceFailure& failure) override {
      failures.push_back(failure);
      return answer;
    }
    files::DeviceAnswer answer;
    std::vector<files::DeviceFailure> failures;
  };
  const struct {
    files::DeviceAnswer answer;
    std::uint16_t error;
  } cases[] = {{files::DeviceAnswer::retry, 0},
               {files::DeviceAnswer::cancel, 1027},
               {files::DeviceAnswer::ignore, 1027}};
  ASSERT_EQ(load(), 0);
  ledger_.append_debt({names_.intern("N"), 1, names_.intern("M")});
  ledger_.repost_debt(ledger_.size() - 1, 1);  // at the front, as a posting puts it
  for (const bool loaded : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(loaded ? "loaded, " : "by its path, ") +
                   std::to_string(static_cast<int>(c.answer)));
      testing::ScratchDir::write_file("db.txt", kOld);
      const files::LoadedFile as_read = loaded_now();
      testing::FaultSystemCalls calls;
      calls.add_fault({"faccessat", 1, EROFS});
      Asked prompt(c.answer);
      files::FileLayer files(calls, &prompt);
      std::uint16_t error = 0;
      try {
        if (loaded) {
          save_fact_file(files, names_, ledger_, as_read, {"test", {}, {}}, {});
        } else {
          save_fact_file(files, names_, ledger_);
        }
      } catch (const zachet::RunTimeError& stop) {
        EXPECT_EQ(stop.call_site, std::optional<std::uint16_t>(2536));
        error = stop.number;
      }
      EXPECT_EQ(error, c.error);
      ASSERT_EQ(prompt.failures.size(), 1u);
      EXPECT_EQ(prompt.failures[0].kind, files::DeviceFailure::Kind::disk);
      EXPECT_EQ(prompt.failures[0].error, files::DeviceError::write_protected);
      EXPECT_TRUE(prompt.failures[0].writing);
      EXPECT_EQ(testing::ScratchDir::read_file("db.txt"),
                error == 0 ? fact_file_bytes(names_, ledger_) : kOld);
      EXPECT_EQ(strays(), std::vector<std::string>{});
    }
  }
  // Without a prompt (the commands), the save fails at once.
  testing::ScratchDir::write_file("db.txt", kOld);
  testing::FaultSystemCalls calls;
  calls.add_fault({"faccessat", 1, EROFS});
  EXPECT_EQ(save(calls), 1027);
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld);
}

TEST_F(FactFileTest, SaveRefusesALineThatCouldNotBeLoadedBack) {
  // Every backslash is saved as two: this name no longer fits a line.
  ledger_.append_debt({names_.intern(std::string(30'000, '\\')), 5, names_.intern("B")});
  EXPECT_EQ(save(real_), 2001);
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld);
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A ledger of many debts is made into lines on several threads: the file
// and its digest in the journal are those of one thread, and a line too
// long deep inside it is refused with its number, the old file kept.
TEST_F(FactFileTest, ALargeLedgerSavedOnThreadsIsWhatOneThreadSaves) {
  const std::string escaped = "\x8E\x8E\x8E \"\x90\"";  // quotes to escape
  for (int i = 0; i < 70'000; ++i) {
    std::string debtor = i % 3 == 0 ? escaped : "F";
    debtor += std::to_string(i % 997);
    std::string creditor = "G";
    creditor += std::to_string(i % 89);
    ledger_.append_debt(
        {names_.intern(debtor), static_cast<amount>(i % 30'000 - 15'000), names_.intern(creditor)},
        i % 1000 == 0 ? " note\r" : "");
  }
  const auto save_on = [&](std::size_t threads, std::size_t& line) {
    testing::ScratchDir::write_file("db.txt", kOld);
    files::FileLayer files(real_, nullptr);
    try {
      save_fact_file(files, names_, ledger_, loaded_now(), {"test", {}, {}}, {}, nullptr, &line,
                     threads);
      return std::uint16_t{0};
    } catch (const zachet::RunTimeError& error) {
      return error.number;
    }
  };
  std::size_t line = 0;
  ASSERT_EQ(save_on(1, line), 0);
  const std::string one = testing::ScratchDir::read_file("db.txt");
  files::Sha256 digest;
  digest.add(one);
  for (const std::size_t threads : {2, 5}) {
    ASSERT_EQ(save_on(threads, line), 0);
    // Where the files part, rather than both printed whole.
    const std::string saved = testing::ScratchDir::read_file("db.txt");
    const auto parted = std::mismatch(saved.begin(), saved.end(), one.begin(), one.end());
    EXPECT_EQ(parted.first - saved.begin(), static_cast<std::ptrdiff_t>(one.size())) << threads;
    EXPECT_EQ(saved.size(), one.size()) << threads;
    // The journal's last record, this save's, names the file it wrote.
    std::string journal = testing::ScratchDir::read_file("db.txt.journal");
    journal.pop_back();  // its line feed
    EXPECT_NE(journal.substr(journal.rfind('\n') + 1).find(digest.hex()), std::string::npos)
        << threads;
  }
  DebtLedger ledger_with_long = ledger_;
  ledger_ = DebtLedger();
  ledger_with_long.list_debts_with_tails([&](const Debt& debt, std::string_view tail) {
    if (ledger_.size() == 40'000)
      ledger_.append_debt({names_.intern(std::string(30'000, '\\')), 5, names_.intern("B")});
    ledger_.append_debt(debt, tail);
    return true;
  });
  for (const std::size_t threads : {1, 5}) {
    line = 0;
    EXPECT_EQ(save_on(threads, line), 2001) << threads;
    EXPECT_EQ(line, 40'001u) << threads;
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld) << threads;
    EXPECT_EQ(strays(), std::vector<std::string>{}) << threads;
  }
}

// Every file operation of a save failing in turn, for both kinds of
// temporary file and for a ledger loaded from the file as for one that was
// not: the old ledger survives each failure byte for byte, no temporary
// file is left, and a save either fails or publishes the whole new ledger.
TEST_F(FactFileTest, EveryOperationOfASaveFailingInTurn) {
  ASSERT_EQ(load(), 0);
  for (int i = 0; i < 5000; ++i)  // several write blocks
    ledger_.append_debt({names_.intern("Firm " + std::to_string(i)), 3, names_.intern("B")});
  const std::string fresh = fact_file_bytes(names_, ledger_);

  const struct {
    const char* what;
    bool unnamed;
    bool loaded;
  } ways[] = {
      {"unnamed file, loaded ledger", true, true},
      {"named file, loaded ledger", false, true},
      {"unnamed file, ledger not loaded", true, false},
      {"named file, ledger not loaded", false, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    std::vector<Fault> standing;
    if (!way.unnamed) standing.push_back(kNoUnnamedFiles);
    files::LoadedFile loaded;
    // Each run makes the lock file anew, so every run makes the same calls.
    auto reset = [&] {
      fs::remove(".db.txt.lock");
      fs::remove("db.txt.journal");
      fs::remove_all("db.txt.journal.d");
      testing::ScratchDir::write_file("db.txt", kOld);
      if (way.loaded) loaded = loaded_now();
    };
    auto run_save = [&](files::SystemCalls& calls, bool prompt) {
      return way.loaded ? save_loaded(calls, loaded, prompt) : save(calls, prompt);
    };

    reset();
    testing::FaultSystemCalls counter;
    for (const Fault& fault : standing) counter.add_fault(fault);
    ASSERT_EQ(run_save(counter, false), 0);
    const std::vector<std::string> calls = counter.log();
    const auto rename_at = std::find(calls.begin(), calls.end(), "renameat") - calls.begin();
    ASSERT_LT(static_cast<std::size_t>(rename_at), calls.size());
    EXPECT_GE(std::count(calls.begin(), calls.end(), "write"), 2);
    // The file, then its folder; for a loaded ledger also the journal, the
    // folder the journal is made in, the kept folder and the folder it is
    // made in, and the kept folder again once the old ledger is linked in.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "fsync"), way.loaded ? 6 : 2);
    // The unnamed file's name, and the old ledger's second name.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "linkat"),
              (way.unnamed ? 1 : 0) + (way.loaded ? 1 : 0));

    // Steps a save survives: the owner (only root may set it), the exact
    // mode and the ACL of a lock file just made, the clearing of leftovers, the look for
    // /proc that naming an unnamed file needs (a named file instead), and
    // closing the old file once its attributes are read.
    auto survivable = [&](std::size_t i) {
      const std::string& call = calls[i];
      return call == "fstat" || call == "fchown" || call == "flock" || call == "read_directory" ||
             (call == "fchmod" && i > 0 && calls[i - 1] == "openat") ||
             (call == "set_acl" && i > 1 && calls[i - 1] == "fchmod" && calls[i - 2] == "openat") ||
             (call == "fstatat" && i > 0 && calls[i - 1] == "open_tmpfile") ||
             (call == "close" && i > 0 && calls[i - 1] == "list_attributes");
    };
    // What a failure may give besides 1027, 2001 and 2004: what would be lost.
    auto names_the_loss = [](const std::string& call, std::uint16_t error) {
      if (call == "get_acl" || call == "set_acl") return error == 2012;
      if (call.ends_with("_attribute") || call == "list_attributes") return error == 2013;
      return false;
    };
    for (const char answer : kAnswers) {
      for (std::size_t n = 1; n <= calls.size(); ++n) {
        reset();
        const auto [error, prompted] = with_fault(
            n, answer,
            [&](files::SystemCalls& faulty, bool prompt) { return run_save(faulty, prompt); },
            standing);
        const std::string now = testing::ScratchDir::read_file("db.txt");
        const std::string what = calls[n - 1] + " #" + std::to_string(n) + " answer " + answer;

        EXPECT_EQ(strays(), std::vector<std::string>{}) << what;
        if (error != 0) {
          EXPECT_EQ(now, kOld) << what;
          EXPECT_TRUE(error == 1027 || error == 2001 || error == 2004 ||
                      names_the_loss(calls[n - 1], error))
              << what;
        } else {
          EXPECT_EQ(now, fresh) << what;
        }
        const bool before_publishing = static_cast<long>(n) <= rename_at + 1;
        if (before_publishing && !survivable(n - 1) && !(answer == 'r' && prompted)) {
          EXPECT_NE(error, 0) << what;
        }
        if (answer == 'r' && prompted) {
          EXPECT_EQ(error, 0) << what;
        }
      }
    }
  }
}

// Every file operation of a load failing in turn: the load either gives
// every fact of the file or stops with 1027; it never passes off part of a
// ledger as the whole.
TEST_F(FactFileTest, EveryOperationOfALoadFailingInTurn) {
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "db_dan(\"Firm " + std::to_string(i) + "\",3,\"B\")\r\n";
  testing::ScratchDir::write_file("db.txt", big);  // several read blocks

  testing::FaultSystemCalls counter;
  ASSERT_EQ(load(counter), 0);
  const std::vector<std::string> calls = counter.log();
  EXPECT_GE(std::count(calls.begin(), calls.end(), "read"), 3);

  for (const char answer : kAnswers) {
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      names_ = ledger::FirmNames();
      ledger_ = ledger::DebtLedger();
      const auto [error, prompted] = with_fault(
          n, answer, [&](files::SystemCalls& faulty, bool prompt) { return load(faulty, prompt); });
      const std::string what = calls[n - 1] + " #" + std::to_string(n) + " answer " + answer;
      EXPECT_TRUE(error == 0 || error == 1027) << what;
      if (error == 0) {
        EXPECT_EQ(ledger_.size(), 4000u) << what;
      }
      const bool essential = calls[n - 1] == "open" || calls[n - 1] == "openat" ||
                             calls[n - 1] == "read" || calls[n - 1] == "fstat";
      if (essential && !(answer == 'r' && prompted)) {
        EXPECT_EQ(error, 1027) << what;
      }
      if (answer == 'r' && prompted) {
        EXPECT_EQ(error, 0) << what;
      }
    }
  }
}

// The break key at the device prompt ends a load or a save at once; the
// file that was open is closed all the same, and a save leaves the old
// ledger and no temporary file.
TEST_F(FactFileTest, TheBreakKeyAtThePromptLeavesNoDescriptorOpen) {
  const struct {
    const char* what;
    const char* call;
    bool saving;
  } cases[] = {
      {"load, read failing", "read", false},
      {"save, write failing", "write", true},
      {"save, fsync failing", "fsync", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir::write_file("db.txt", kOld);
    names_ = ledger::FirmNames();
    ledger_ = ledger::DebtLedger();
    if (c.saving) ledger_.append_debt({names_.intern("N"), 1, names_.intern("M")});
    testing::FaultSystemCalls calls;
    calls.add_fault({c.call, 1, EIO});
    // A terminal of its own: a break, once pressed, stays pending.
    testing::HeadlessTerminal terminal;
    console::Console console(terminal);
    program::ConsoleDevicePrompt prompt(console);
    terminal.push_pause();
    terminal.push_break();
    const std::size_t before = open_descriptors();
    files::FileLayer files(calls, &prompt);
    if (c.saving) {
      EXPECT_THROW(save_fact_file(files, names_, ledger_), zachet::BreakStop);
    } else {
      EXPECT_THROW(load_fact_file(files, names_, ledger_), zachet::BreakStop);
    }
    EXPECT_GT(terminal.key_waits(), 0);  // stopped at the prompt
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kOld);
    EXPECT_EQ(strays(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zachet::ledger
