// The commands of the built program under faults: a report that cannot go
// out after a save, signals and a file-size limit during a save, too little
// memory to start, and file names full of terminal controls.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e/command_folder.h"
#include "e2e/tmux_session.h"
#include "e2e/unsanitized_program.h"
#include "support/fact_text.h"
#include "support/stray_files.h"

namespace zachet::e2e {
namespace {

namespace fs = std::filesystem;

using testing::fact_text;

// A name and a number ("literal" + std::string trips g++ 12 at -O3).
std::string numbered(std::string name, int i) {
  name += std::to_string(i);
  return name;
}

// Pairs of firms owing each other 1: `clear` lowers every debt, and its
// report of them is far longer than a pipe holds.
std::string many_cycles_ledger() {
  std::string ledger;
  for (int i = 0; i < 4000; ++i) {
    const std::string a = numbered("A", i);
    const std::string b = numbered("B", i);
    ledger += fact_text(a, 1, b) + fact_text(b, 1, a);
  }
  return ledger;
}

// The temporary files a save may leave: hidden names, a lock file aside.
using testing::stray_files;

// Whether every byte of `text` is of a well-formed UTF-8 sequence (the
// shortest forms are not told apart here: the program writes only those).
bool utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

class CommandFaults : public CommandFolderTest {
 protected:
  // `script` run by sh in the folder, the program as "$1" and the
  // no-O_TMPFILE wrapper as "$2".
  ProcessResult run_script(const std::string& script,
                           const std::string& program = ZACHET_PROGRAM) const {
    return run_process(
        {"sh", "-c", "cd \"$0\" || exit 99\n" + script, dir_.string(), program, ZACHET_NO_TMPFILE});
  }
};

// Once the ledger is written, a report that cannot go out is no failure to
// retry: its own status, and a line that the ledger was written.
TEST_F(CommandFaults, AReportLostAfterTheSaveSaysTheLedgerWasWritten) {
  const std::string posted_sample = [&] {
    write("db.txt", sample_ledger());
    EXPECT_EQ(run({"post", "Альфа", "1000", "1"}).status, 0);
    return read("db.txt");
  }();
  const struct {
    const char* what;
    std::string ledger;
    std::string script;
    std::string err;
  } cases[] = {
      {"post into a full disk", sample_ledger(), "\"$1\" post Альфа 1000 1 > /dev/full",
       "zachet: standard output: No space left on device\n"
       "zachet: db.txt was written; only its report is lost\n"},
      {"clear --post into a full disk", many_cycles_ledger(), "\"$1\" clear --post > /dev/full",
       "zachet: standard output: No space left on device\n"
       "zachet: db.txt was written; only its report is lost\n"},
      {"clear --post to a reader that goes", many_cycles_ledger(),
       "{ \"$1\" clear --post; echo \"zachet $?\" >&2; } | head -1 > /dev/null",
       "zachet: standard output: Broken pipe\n"
       "zachet: db.txt was written; only its report is lost\n"
       "zachet 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("db.txt", c.ledger);
    const ProcessResult result = run_script(c.script);
    EXPECT_EQ(result.err, c.err);
    if (c.err.ends_with("zachet 8\n")) {
      EXPECT_EQ(result.status, 0);  // head's
    } else {
      EXPECT_EQ(result.status, 8);
    }
    EXPECT_NE(read("db.txt"), c.ledger);
    if (c.ledger == sample_ledger()) {
      EXPECT_EQ(read("db.txt"), posted_sample);
    } else {
      EXPECT_EQ(read("db.txt").find("\",1,\""), std::string::npos);  // every debt to 0
    }
  }
  // A command that writes nothing still ends quietly when its reader goes.
  write("db.txt", many_cycles_ledger());
  const ProcessResult listing =
      run_script("{ \"$1\" clear; echo \"zachet $?\" >&2; } | head -1 > /dev/null");
  EXPECT_EQ(listing.err, "zachet 0\n");
  EXPECT_EQ(read("db.txt"), many_cycles_ledger());
}

// A write past the file-size limit fails (2001) instead of killing the
// command, and the save leaves nothing behind, by either kind of temporary file.
TEST_F(CommandFaults, AFileSizeLimitFailsTheSaveAndKeepsTheLedger) {
  write("db.txt", sample_ledger());
  ASSERT_EQ(run({"export", "-o", "sheet.csv"}).status, 0);
  const std::string sheet = read("sheet.csv");
  const std::string failed = "error 2001: Write to a file failed: File too large\n";
  // The export's lock file stays; no save gets as far as its own lock.
  const Files before{{".sheet.csv.lock", ""}, {"db.txt", sample_ledger()}, {"sheet.csv", sheet}};
  ASSERT_EQ(files(), before);
  const struct {
    const char* command;
    std::string err;
  } cases[] = {
      {"post Альфа 1000 1", "zachet: db.txt: " + failed},
      {"clear --post", "zachet: db.txt: " + failed},
      {"import --replace sheet.csv", "zachet: db.txt: " + failed},
      {"export -o other.csv", "zachet: other.csv: " + failed},
  };
  for (const bool named : {false, true}) {
    if (named && run_process({ZACHET_NO_TMPFILE, "--check"}).status != 0) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (named ? ", named temporary file" : ""));
      const std::string wrapper = named ? "\"$2\" " : "";
      const ProcessResult result = run_script("exec " + wrapper + "prlimit --fsize=100 \"$1\" " +
                                              c.command + " > /dev/null");
      EXPECT_EQ(result.status, 2001 % 256);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(files(), before);
    }
  }
}

// SIGTERM, SIGINT or SIGHUP at any moment of a post: a signal during the
// save waits for it to end, so the ledger is the old one with nothing said,
// or the new one with its report, and no temporary file is ever left.
TEST_F(CommandFaults, ASignalDuringASaveLetsItEndFirst) {
  const auto program = unsanitized_program();
  const bool fast = program.has_value();
  std::string filler;
  for (int i = 0; i < (fast ? 100'000 : 40'000); ++i)
    filler += fact_text(numbered("F", i), 1, numbered("G", i % 997));
  const std::string old_ledger = fact_text("A", 10, "B") + filler;
  const std::string new_ledger = fact_text("A", 0, "B") + filler;
  const std::string report = "1\t10\tB\tA\n";
  const bool named = run_process({ZACHET_NO_TMPFILE, "--check"}).status == 0;
  const std::string post = std::string("exec timeout --preserve-status -s \"$3\" \"$4\" ") +
                           (named ? "\"$2\" " : "") + "\"$1\" post A 10 1";
  const auto run_post = [&](int signal_number, double seconds) {
    write("db.txt", old_ledger);
    return run_process({"sh", "-c", "cd \"$0\" || exit 99\n" + post, dir_.string(),
                        program.value_or(ZACHET_PROGRAM), ZACHET_NO_TMPFILE,
                        sigabbrev_np(signal_number), std::to_string(seconds)});
  };
  // One whole post first, to know how long it takes.
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult whole = run_post(SIGTERM, 60);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.out, report);
  ASSERT_TRUE(read("db.txt") == new_ledger);

  std::mt19937 random(21);
  std::uniform_real_distribution<double> moment(0, took);
  int old_kept = 0;
  int new_made = 0;
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  for (std::size_t k = 0; k < (fast ? 24U : 8U); ++k) {
    const int signal_number = kSignals[k % 3];
    const double seconds = moment(random);
    SCOPED_TRACE("SIG" + std::string(sigabbrev_np(signal_number)) + " after " +
                 std::to_string(seconds) + " s");
    const ProcessResult result = run_post(signal_number, seconds);
    const std::string now = read("db.txt");
    ASSERT_TRUE(now == old_ledger || now == new_ledger) << now.size() << " bytes";
    EXPECT_TRUE(result.status == 128 + signal_number || (result.status == 0 && now == new_ledger))
        << result.status;
    // A ledger written is never left without its report.
    EXPECT_EQ(result.out, now == new_ledger ? report : "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(stray_files(dir_), std::vector<std::string>{});
    (now == old_ledger ? old_kept : new_made) += 1;
  }
  std::cout << old_kept << " old ledgers kept, " << new_made << " new ones made, "
            << (named ? "named" : "unnamed") << " temporary files\n";
}

// From the least limit the program loads at up to where each command
// works, every limit gives the command's result, "Insufficient memory" with
// status 1, or a run-time error's status: never an abort.
TEST_F(CommandFaults, TooLittleMemoryIsSaidInOneLineNeverAnAbort) {
  const auto program = unsanitized_program();
  if (!program) GTEST_SKIP() << "no build without AddressSanitizer (build the release preset)";
  write("db.txt", sample_ledger());
  ASSERT_EQ(run({"export", "-o", "sheet.csv"}).status, 0);
  const auto limited = [&](std::size_t kib, const std::string& command) {
    return run_script("exec prlimit --as=" + std::to_string(kib * 1024) + " \"$1\" " + command,
                      *program);
  };
  // Where the dynamic loader itself stops (it cannot map a library, or has
  // no memory for its own tables: "out of memory", 127), the program has
  // not run. The boundary moves with the arguments, so each limit is asked.
  const auto loads = [](const ProcessResult& result) {
    return result.status != 127 &&
           result.err.find("error while loading shared libraries") == std::string::npos;
  };
  // Below the size of its own file the program cannot even be mapped: the
  // kernel ends the exec with a fault before the loader runs.
  std::size_t least = std::max<std::size_t>(2048, fs::file_size(*program) / 1024 + 64);
  while (least < 65536 && !loads(limited(least, "--version"))) least += 64;
  ASSERT_LT(least, 65536U);
  const std::string sample = sample_ledger();
  const char* commands[] = {"--version",
                            "--help",
                            "list Альфа 1000",
                            "count Альфа 1000",
                            "check",
                            "firms",
                            "post --dry-run Альфа 1000 1",
                            "clear",
                            "export",
                            "import -f new.txt sheet.csv"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const int works = run_script(std::string("\"$1\" ") + command + " > /dev/null").status;
    fs::remove(dir_ / "new.txt");
    bool refused = false;
    bool worked = false;
    for (std::size_t kib = least; kib < least + 8192 && !worked; kib += 64) {
      SCOPED_TRACE("--as=" + std::to_string(kib) + " KiB");
      fs::remove(dir_ / "new.txt");
      const ProcessResult result = limited(kib, command);
      if (!loads(result)) continue;
      if (result.status == works) {
        worked = true;
      } else if (result.status == 1) {
        refused = true;
        EXPECT_EQ(result.err, "zachet: Insufficient memory\n");
        EXPECT_EQ(result.out, "");
      } else {
        EXPECT_TRUE(result.status == 1003 % 256 || result.status == 1007 % 256) << result.status;
        EXPECT_TRUE(result.err.starts_with("zachet: error 100")) << result.err;
      }
      EXPECT_EQ(read("db.txt"), sample);
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(worked);
  }
}

// Terminal controls in a file name: an OSC that sets the title, CSI as one
// byte and as UTF-8, DEL and a lone byte that is no UTF-8. Every message
// that names the file shows them as glyphs.
TEST_F(CommandFaults, ControlBytesOfAFileNameNeverReachTheTerminal) {
  const std::string hostile = "\x1B]0;PWNED\x07\x9B\xC2\x9B\x7F-x";
  // Each byte as its code page 866 glyph, as list shows the bytes of names.
  const std::string shown = "\u2190]0;PWNED\u2022\u042B\u252C\u042B\u2302-x";
  const std::string ledger = hostile + ".txt";
  const std::string sheet = hostile + ".csv";
  // A debt with text behind ")", one the check warns of and one it refuses.
  // A debt with text behind ")"; a name in UTF-8, which check warns of.
  write(ledger, fact_text("C", 5, "D") + "db_dan(\"A\",1,\"B\") note\r\n");
  write(hostile + "u", fact_text("\xD0\x91", 5, "C"));
  write(sheet, "debtor,amount,creditor\r\n\"A\",zz,\"B\"\r\n");
  write("good.csv", "debtor,amount,creditor\r\n\"A\",1,\"B\"\r\n");
  const std::string shown_ledger = shown + ".txt";
  const std::string shown_sheet = shown + ".csv";
  const struct {
    std::vector<std::string> args;
    std::string expected;  // a part of standard output or error
  } cases[] = {
      {{"check", "-f", hostile}, "zachet: " + shown + ": error 1027"},
      {{"list", "-f", hostile, "A", "5"}, "zachet: " + shown + ": error 1027"},
      {{"list", "-f", ledger, "Nobody", "5"}, "\" in " + shown_ledger + "\n"},
      {{"check", "-f", ledger}, shown_ledger + ":2:"},
      {{"check", "-f", ledger}, shown_ledger + ": 2 debts"},
      {{"check", "-f", hostile + "u"}, "$'\\033]0;PWNED\\007\\233\\302\\233\\177-xu'"},
      {{"clear", "-f", ledger}, shown_ledger + ": not written"},
      {{"export", "-f", ledger, "-o", "s.csv"}, "zachet: " + shown_ledger + ":2: the text behind"},
      {{"export", "-f", ledger, "-o", hostile + "/s.csv"}, "zachet: " + shown + "/s.csv: error"},
      {{"export", "-f", ledger, "-o", ledger}, "-o " + shown_ledger + " is the ledger itself"},
      {{"import", "-f", ledger, "good.csv"}, "zachet: " + shown_ledger + " exists"},
      {{"import", "-f", "new.txt", sheet}, "zachet: " + shown_sheet + ": row 2"},
      {{"import", "-f", hostile + ".new", sheet}, "; " + shown + ".new was not written"},
      {{"import", "-f", "new.txt", hostile}, "zachet: " + shown + ": error 1027"},
      {{"check", hostile}, "unexpected argument '" + shown + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const ProcessResult result = run(c.args);
    const std::string all = result.out + result.err;
    EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    // Line feeds and the tabs of a listing only; all of it UTF-8.
    for (const char byte : all)
      EXPECT_FALSE((static_cast<unsigned char>(byte) < 0x20 && byte != '\n' && byte != '\t') ||
                   byte == 0x7F)
          << static_cast<int>(static_cast<unsigned char>(byte));
    EXPECT_TRUE(utf8(all));
    EXPECT_EQ(all.find("\xC2\x9B"), std::string::npos);
  }
}

}  // namespace
}  // namespace zachet::e2e
