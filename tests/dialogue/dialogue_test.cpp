#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/program_run.h"
#include "support/console_fixture.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::dialogue {
namespace {

using console::Key;
using console::plain_key;
using testing::cp;

class DialogueTest : public testing::ConsoleTest {
 protected:
  // Runs the dialogue as the program's start does. The headless terminal then
  // holds the screen of the last key wait, or with `show_end` the screen as
  // the dialogue left it.
  app::ProgramOutcome run(testing::HeadlessTerminal& terminal, bool show_end = false) {
    program::MemoryReserve reserve;
    EXPECT_TRUE(reserve.acquire());
    return app::run_program(
        terminal, calls_, reserve, [&](console::Console& console, files::FileLayer& files) {
          const bool ok = Dialogue(console, files, chain_memory_).run_dialogue();
          if (show_end) console.present();
          return ok;
        });
  }
  app::ProgramOutcome run(bool show_end = false) { return run(terminal_, show_end); }

  // Row `r` of window 2's usable area as shown.
  static std::string line(const testing::HeadlessTerminal& terminal, int r) {
    std::string bytes;
    for (int c = 6; c < 74; ++c)
      bytes.push_back(static_cast<char>(terminal.shown().at(4 + r, c).byte));
    return trimmed(text::utf8_from_cp866(bytes));
  }
  std::string line(int r) const { return line(terminal_, r); }

  // Types a line ended by Enter; returns the keys it took.
  static int type_line(testing::HeadlessTerminal& terminal, std::string_view utf8,
                       std::uint8_t end = console::keys::kEnter) {
    const std::string bytes = cp(utf8);
    terminal.type(bytes);
    terminal.push_byte(end);
    return static_cast<int>(bytes.size()) + 1;
  }
  void type_line(std::string_view utf8) { type_line(terminal_, utf8); }

  void SetUp() override { testing::ScratchDir::write_file("db.txt", ""); }

  // Whether any file operation has touched the ledger (or anything else).
  bool files_touched() const { return !calls_.log().empty(); }

  testing::ScratchDir dir_;
  testing::FaultSystemCalls calls_;
  std::size_t chain_memory_ = offset::ChainTable::kNoBound;
};

TEST_F(DialogueTest, WholeRunWithoutChains) {
  type_line("Альфа");
  type_line(" 1000 ");
  terminal_.push_byte('k');
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_FALSE(terminal_.script_exhausted());
  const std::vector<std::string> expected = {
      "Составить цепочки взаимозачетов.",
      "Введите первого должника: Альфа",
      "Введите сумму:  1000",
      "",
      "Цепочки должников:",
      "",
      "Должников нет!",
      "Для завершения работы нажмите любую клавишу.",
      "",
  };
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(line(static_cast<int>(r)), expected[r]);
  }
  EXPECT_EQ(terminal_.shown_cursor(), (console::Position{11, 50}));
  // Window 1 under window 2; its colours as the layout says.
  const console::Screen& shown = terminal_.shown();
  EXPECT_EQ(shown.at(0, 0).byte, 0xDA);
  EXPECT_EQ(shown.at(1, 1).attribute, 0x17);
  EXPECT_EQ(shown.at(3, 5).attribute, 0x2C);
  EXPECT_EQ(shown.at(4, 6).attribute, 0x21);
}

TEST_F(DialogueTest, BothWindowsAreRemovedAtTheEnd) {
  type_line("A");
  type_line("5");
  terminal_.push_byte(' ');
  EXPECT_EQ(run(true).exit_status, 0);
  EXPECT_EQ(terminal_.shown(), console::Screen{});  // the blank screen as found
  EXPECT_EQ(terminal_.key_waits(), 5);
}

TEST_F(DialogueTest, FailedInputsEndTheRunAtOnce) {
  const struct {
    const char* what;
    std::vector<std::string> lines;  // typed lines; the last ends with Esc when `escape`
    bool escape;
  } cases[] = {
      {"Esc at the debtor", {"Аль"}, true},
      {"Esc at the amount", {"A", "12"}, true},
      {"empty amount", {"A", ""}, false},
      {"a word", {"A", "много"}, false},
      {"12x", {"A", "12x"}, false},
      {"+5", {"A", "+5"}, false},
      {"out of range", {"A", "32768"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::HeadlessTerminal terminal;
    int keys = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const bool last = i + 1 == c.lines.size();
      keys += type_line(terminal, c.lines[i],
                        last && c.escape ? console::keys::kEscape : console::keys::kEnter);
    }
    terminal.push_byte('k');  // never read
    EXPECT_EQ(run(terminal, true).exit_status, 0);
    EXPECT_EQ(terminal.key_waits(), keys);
    const int prompt_line = static_cast<int>(c.lines.size());
    EXPECT_NE(line(terminal, prompt_line), "");       // the typed text stays
    EXPECT_EQ(line(terminal, prompt_line + 1), "");   // nothing written below
    EXPECT_EQ(terminal.shown().at(0, 0).byte, 0xDA);  // both windows stay
    EXPECT_FALSE(files_touched());                    // the ledger is never read
  }
}

TEST_F(DialogueTest, LedgerThatCannotBeLoadedStopsWithTheReport) {
  std::filesystem::remove("db.txt");
  type_line("A");
  type_line("5");
  terminal_.push_pause();
  terminal_.push_byte(' ');
  EXPECT_EQ(run().exit_status, 3);
  // The screen moved up three rows: the heading stood in window row 4 (screen row 8).
  const console::Screen& shown = terminal_.shown();
  std::string heading;
  for (int c = 6; c < 74; ++c) heading.push_back(static_cast<char>(shown.at(5, c).byte));
  EXPECT_EQ(trimmed(text::utf8_from_cp866(heading)), "Цепочки должников:");
  EXPECT_EQ(trimmed(testing::row_text(shown, 22)), "TALVEN ERROR  Module:ZACHET  Pos:802");
  EXPECT_EQ(trimmed(testing::row_text(shown, 23)), "Message:1027 TALVEN.ERR missing");
}

TEST_F(DialogueTest, AChainTableAtItsBoundStopsWithTheReport) {
  // Six levels of eight firms below S: 8^6 chains, some megabytes of table.
  std::string ledger;
  const auto name = [](int level, int i) {
    std::string text = level == 0 ? "S" : "L";
    if (level > 0) text += std::to_string(level * 10 + i);
    return text;
  };
  for (int level = 0; level < 6; ++level)
    for (int from = 0; from < (level == 0 ? 1 : 8); ++from)
      for (int to = 0; to < 8; ++to)
        ledger += "db_dan(\"" + name(level, from) + "\",5,\"" + name(level + 1, to) + "\")\r\n";
  testing::ScratchDir::write_file("db.txt", ledger);
  chain_memory_ = 1 << 20;
  type_line("S");
  type_line("5");
  terminal_.push_pause();
  terminal_.push_byte(' ');
  EXPECT_EQ(run().exit_status, 1007 % 256);
  const console::Screen& shown = terminal_.shown();
  EXPECT_EQ(trimmed(testing::row_text(shown, 22)), "TALVEN ERROR");
  EXPECT_EQ(trimmed(testing::row_text(shown, 23)), "Message:1007 TALVEN.ERR missing");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), ledger);
}

TEST_F(DialogueTest, CtrlZAtTheClosingKeyLeavesTheWindows) {
  type_line("A");
  type_line("5");
  terminal_.push_byte(console::keys::kCtrlZ);
  EXPECT_EQ(run(true).exit_status, 0);
  EXPECT_EQ(terminal_.shown().at(0, 0).byte, 0xDA);
  EXPECT_EQ(line(7), "Для завершения работы нажмите любую клавишу.");
}

TEST_F(DialogueTest, BreakAtAnyWaitEndsWithStatusZero) {
  for (int keys_before_break : {0, 1, 3, 4}) {
    testing::HeadlessTerminal terminal;
    const std::string script = "A\r5\r";
    terminal.type(script.substr(0, static_cast<std::size_t>(keys_before_break)));
    terminal.push_break();
    EXPECT_EQ(run(terminal).exit_status, 0);
    EXPECT_EQ(terminal.key_waits(), keys_before_break + 1);
  }
}

// The listing example: P owes Q 100 and S 70, Q owes R 50; P and 80 typed.
class OfferTest : public DialogueTest {
 protected:
  static constexpr const char* kLedger =
      "db_dan(\"P\",100,\"Q\")\r\ndb_dan(\"Q\",50,\"R\")\r\ndb_dan(\"P\",70,\"S\")\r\n";
  void SetUp() override { testing::ScratchDir::write_file("db.txt", kLedger); }
  // Types P, 80, a key after each chain, then `choice` at the number prompt.
  void script(std::string_view choice, std::uint8_t end = console::keys::kEnter) {
    type_line("P");
    type_line("80");
    terminal_.push_byte(' ');
    terminal_.push_byte(' ');
    type_line(terminal_, choice, end);
    terminal_.push_byte('q');  // the closing key
  }
  // The listing as shown at the closing key: by then the window has scrolled
  // up three lines, so it begins in row 3.
  std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (int r = 3; r < 15; ++r) out.push_back(line(r));
    return out;
  }
};

TEST_F(OfferTest, ListsChoosesPostsAndSaves) {
  script("2");
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"Цепочка номер 1:", "S", "P", "Сумма зачета: 70", "",
                                      "Цепочка номер 2:", "R", "Q", "P", "Сумма зачета: 50", "",
                                      "Введите номер цепочки: 2"}));
  EXPECT_EQ(line(15), "Сумма зачета: 50");
  EXPECT_EQ(line(16), "Зачет произведен.");
  EXPECT_EQ(line(17), "Для завершения работы нажмите любую клавишу.");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"),
            "db_dan(\"Q\",0,\"R\")\r\ndb_dan(\"P\",50,\"Q\")\r\ndb_dan(\"P\",70,\"S\")\r\n");
}

TEST_F(OfferTest, ChoicesThatNameNoChainChangeNothing) {
  const struct {
    std::string typed;
    std::uint8_t end;
  } cases[] = {{"3", console::keys::kEnter},          {"0", console::keys::kEnter},
               {"-1", console::keys::kEnter},         {"x", console::keys::kEnter},
               {"", console::keys::kEnter},           {"+2", console::keys::kEnter},
               {"2x", console::keys::kEnter},         {"32767", console::keys::kEnter},
               {"32768", console::keys::kEnter},      {"65538", console::keys::kEnter},
               {"2147483648", console::keys::kEnter}, {"2", console::keys::kEscape}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::HeadlessTerminal terminal;
    type_line(terminal, "P");
    type_line(terminal, "80");
    terminal.push_byte(' ');
    terminal.push_byte(' ');
    type_line(terminal, c.typed, c.end);
    terminal.push_byte('q');
    EXPECT_EQ(run(terminal).exit_status, 0);
    EXPECT_FALSE(terminal.script_exhausted());
    const bool escaped = c.end == console::keys::kEscape;
    // After Esc the message follows the typed text on the prompt's line.
    EXPECT_EQ(line(terminal, 16),
              escaped ? "Введите номер цепочки: 2Должников нет!" : "Должников нет!");
    EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLedger);
  }
}

TEST_F(OfferTest, SpacesAroundTheNumberAreAccepted) {
  script(" 1 ");
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(line(15), "Сумма зачета: 70");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"),
            "db_dan(\"P\",0,\"S\")\r\ndb_dan(\"P\",100,\"Q\")\r\ndb_dan(\"Q\",50,\"R\")\r\n");
}

TEST_F(OfferTest, CtrlZAfterTheFirstChainStopsTheListing) {
  type_line("P");
  type_line("80");
  terminal_.push_byte(console::keys::kCtrlZ);
  terminal_.push_byte('q');
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(line(9), "Сумма зачета: 70");
  EXPECT_EQ(line(10), "Должников нет!");
  EXPECT_EQ(line(11), "Для завершения работы нажмите любую клавишу.");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLedger);
}

TEST_F(OfferTest, BreakWhileAChainWaitsSavesNothing) {
  type_line("P");
  type_line("80");
  terminal_.push_break();
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(line(9), "Сумма зачета: 70");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLedger);
}

TEST_F(OfferTest, UnknownDebtorOrOtherCaseFindsNoChain) {
  for (const char* debtor : {"p", "P ", "X"}) {
    SCOPED_TRACE(debtor);
    testing::HeadlessTerminal terminal;
    type_line(terminal, debtor);
    type_line(terminal, "80");
    terminal.push_byte('q');
    EXPECT_EQ(run(terminal).exit_status, 0);
    EXPECT_EQ(line(terminal, 6), "Должников нет!");
  }
}

TEST_F(OfferTest, ARefusedPostingSaysNoDebtorsAndSavesNothing) {
  // 1000 less a sum of -32000 would be 33000.
  const std::string ledger = "db_dan(\"P\",1000,\"Q\")\r\n";
  testing::ScratchDir::write_file("db.txt", ledger);
  type_line("P");
  type_line("-32000");
  terminal_.push_byte(' ');
  type_line("1");
  terminal_.push_byte('q');
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(line(12), "Сумма зачета: -32000");
  EXPECT_EQ(line(13), "Должников нет!");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), ledger);
}

// Text behind the facts is the user's: a ledger with CR-only line ends loads
// as its first fact, and a whole offset keeps every byte of the rest.
TEST_F(OfferTest, AnOffsetKeepsEveryByteOfACarriageReturnOnlyLedger) {
  const std::string rest = "\rdb_dan(\"Q\",50,\"R\")\rdb_dan(\"P\",70,\"S\")";
  testing::ScratchDir::write_file("db.txt", "db_dan(\"P\",100,\"Q\")" + rest + "\r");
  type_line("P");
  type_line("80");
  terminal_.push_byte(' ');  // the only chain: Q P
  type_line("1");
  terminal_.push_byte('q');
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(line(13), "Зачет произведен.");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), "db_dan(\"P\",20,\"Q\")" + rest + "\r\n");
}

// Chain numbers used to be written and read in 16 bits: in a list of 40,000
// chains number 32,768 showed as -32768 and no chain past 32,767 could be
// chosen. S owes 40,000 firms that owe nothing; the first, C00001, 7.
TEST_F(DialogueTest, ChainsPast32767AreNumberedAndChosenInFull) {
  constexpr int kChains = 40'000;
  const auto fact = [](long sum, int creditor) {  // += only: g++ 12 misreports + at -O3
    const std::string digits = std::to_string(creditor);
    std::string line = "db_dan(\"S\",";
    line += std::to_string(sum);
    line += ",\"C";
    line.append(5 - digits.size(), '0');
    line += digits;
    line += "\")\r\n";
    return line;
  };
  std::string rest;
  for (int i = 2; i <= kChains; ++i) rest += fact(10, i);
  testing::ScratchDir::write_file("db.txt", fact(7, 1) + rest);
  // Every chain's heading as it shows at its key wait.
  std::set<std::string> headings;
  const std::string heading_start = cp("Цепочка номер ");
  terminal_.watch_presents([&](const console::Screen& screen, console::Position, bool) {
    for (int r = 4; r < 22; ++r) {
      std::string bytes;
      for (int c = 6; c < 74; ++c) bytes.push_back(static_cast<char>(screen.at(r, c).byte));
      if (bytes.starts_with(heading_start)) headings.insert(trimmed(text::utf8_from_cp866(bytes)));
    }
  });
  type_line("S");
  type_line("80");
  for (int i = 0; i < kChains; ++i) terminal_.push_byte(' ');
  type_line("40000");  // the chain recorded first: S C00001
  terminal_.push_byte('q');
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_FALSE(terminal_.script_exhausted());
  EXPECT_EQ(headings.size(), static_cast<std::size_t>(kChains));
  for (const char* shown :
       {"Цепочка номер 1:", "Цепочка номер 32767:", "Цепочка номер 32768:", "Цепочка номер 40000:"})
    EXPECT_EQ(headings.count(shown), 1u) << shown;
  EXPECT_EQ(headings.count("Цепочка номер -32768:"), 0u);
  const std::vector<std::string> end = {"Цепочка номер 40000:",
                                        "C00001",
                                        "S",
                                        "Сумма зачета: 7",
                                        "",
                                        "Введите номер цепочки: 40000",
                                        "Сумма зачета: 7",
                                        "Зачет произведен.",
                                        "Для завершения работы нажмите любую клавишу."};
  for (std::size_t r = 0; r < end.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(line(static_cast<int>(r) + 9), end[r]);
  }
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), fact(0, 1) + rest);
}

// A terminal on which another program changes the ledger while the user
// is at the `nth` key wait.
class ChangingTerminal : public testing::HeadlessTerminal {
 public:
  ChangingTerminal(int nth, std::function<void()> change) : nth_(nth), change_(std::move(change)) {}
  bool wait_key(console::Key& key) override {
    if (++waits_ == nth_) change_();
    return HeadlessTerminal::wait_key(key);
  }

 private:
  int nth_;
  int waits_ = 0;
  std::function<void()> change_;
};

TEST_F(OfferTest, ALedgerChangedBeforeTheChoiceIsLeftAsTheOtherProgramMadeIt) {
  const std::string other = "db_dan(\"Other\",777,\"Process\")\r\n";
  // P Enter 8 0 Enter, two chain keys: the number prompt is the 8th wait.
  ChangingTerminal terminal(8, [&] { std::ofstream("db.txt", std::ios::app) << other; });
  type_line(terminal, "P");
  type_line(terminal, "80");
  terminal.push_byte(' ');
  terminal.push_byte(' ');
  type_line(terminal, "2");
  terminal.push_pause();  // the report discards what was typed ahead
  terminal.push_byte(' ');
  EXPECT_EQ(run(terminal).exit_status, 2003 % 256);
  EXPECT_EQ(trimmed(testing::row_text(terminal.shown(), 22)),
            "TALVEN ERROR  Module:ZACHET  Pos:2536");
  EXPECT_EQ(trimmed(testing::row_text(terminal.shown(), 23)), "Message:2003 TALVEN.ERR missing");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLedger + other);
}

// The posting goes on record in the journal; where the record cannot be
// written, the same report as a failed save, and the old ledger stays.
TEST_F(OfferTest, APostingIsOnRecordOrNotSavedAtAll) {
  script("2");
  EXPECT_EQ(run().exit_status, 0);
  const std::string journal = testing::ScratchDir::read_file("db.txt.journal");
  EXPECT_NE(journal.find("\"command\":\"dialogue\""), std::string::npos) << journal;
  EXPECT_NE(journal.find("\"names\":[\"P\",\"Q\",\"R\"],\"sum\":50"), std::string::npos) << journal;

  std::filesystem::remove("db.txt.journal");
  std::filesystem::remove_all("db.txt.journal.d");
  std::filesystem::create_directory("db.txt.journal");  // no file to append to
  testing::ScratchDir::write_file("db.txt", kLedger);
  testing::HeadlessTerminal terminal;
  type_line(terminal, "P");
  type_line(terminal, "80");
  terminal.push_byte(' ');
  terminal.push_byte(' ');
  type_line(terminal, "2");
  terminal.push_pause();  // the report discards what was typed ahead
  terminal.push_byte(' ');
  EXPECT_EQ(run(terminal).exit_status, 2001 % 256);
  EXPECT_EQ(trimmed(testing::row_text(terminal.shown(), 22)),
            "TALVEN ERROR  Module:ZACHET  Pos:2536");
  EXPECT_EQ(trimmed(testing::row_text(terminal.shown(), 23)), "Message:2001 TALVEN.ERR missing");
  EXPECT_EQ(testing::ScratchDir::read_file("db.txt"), kLedger);
  EXPECT_TRUE(std::filesystem::is_empty("db.txt.journal"));
}

}  // namespace
}  // namespace zachet::dialogue
