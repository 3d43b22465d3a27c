/*
 * Checks how lines of the form db_dan("A",5,"B") are read into a ledger and written back. A small
 * helper loads bytes into a fresh ledger and hands back the error number with the facts as plain
 * text, so tables of input can be compared with expected results. Single lines also go through
 * both parse_fact_line and parse_fact_line_by_the_rules, whose results must agree. Further tests
 * feed a FactLoader in blocks of several sizes to check the line length limit and the numbering of
 * firms. The last ones check the saved bytes and that a saved ledger loads back equal.
 */
#include "ledger/fact_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ledger/fact_file.h"
#include "support/console_fixture.h"
#include "support/error_number.h"

namespace zachet::ledger {
namespace {

using testing::cp;

// Holds the firms as text rather than as ids, because an id has meaning only together with the
// FirmNames that gave it out, and the facts compared here come from different ones.
struct Fact {
  std::string debtor;
  amount sum;
  std::string creditor;
  friend bool operator==(const Fact&, const Fact&) = default;
};

// GoogleTest finds this operator through the namespace and uses it to print the facts when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Fact& f) {
  return out << "(" << f.debtor << "," << f.sum << "," << f.creditor << ")";
}

// An error does not mean that facts is empty: the lines before the bad one stay loaded. A good
// line followed by an empty one gives 1107 together with one fact.
struct Loaded {
  std::uint16_t error;
  std::vector<Fact> facts;
};

// Loads into names and a ledger that die on return, so the texts are copied into strings before
// that. The facts come out in the order in which the ledger lists them.
Loaded load(std::string_view bytes) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  // The load runs while result is being initialised, so the ledger is already filled, wholly or up
  // to the bad line, when it is listed below.
  Loaded result{testing::error_number(load_fact_bytes(bytes, names, ledger)), {}};
  ledger.list_debts([&](const ledger::Debt& f) {
    result.facts.push_back(
        {std::string(names.text(f.debtor)), f.sum, std::string(names.text(f.creditor))});
    // Returning true asks for the next debt; false would end the listing early.
    return true;
  });
  return result;
}

TEST(FactLoading, LinesAndTheirResults) {
  // Rows with error 0 come first, then the refused ones. In a refused row, facts lists what was
  // loaded before the bad line, so it is empty when the first line is the bad one.
  const struct {
    const char* what;
    std::string file;
    std::uint16_t error;
    std::vector<Fact> facts;
  } cases[] = {
      {"plain", "db_dan(\"A\",5,\"B\")\r\n", 0, {{"A", 5, "B"}}},
      {"blanks before the amount", "db_dan(\"A\",  5,\"B\")\r\n", 0, {{"A", 5, "B"}}},
      {"leading zeros", "db_dan(\"A\",007,\"B\")\n", 0, {{"A", 7, "B"}}},
      {"minus zero", "db_dan(\"A\",-0,\"B\")\n", 0, {{"A", 0, "B"}}},
      {"extremes",
       "db_dan(\"A\",32767,\"B\")\ndb_dan(\"A\",-32768,\"B\")\n",
       0,
       {{"A", 32767, "B"}, {"A", -32768, "B"}}},
      {"text behind the parenthesis", "db_dan(\"A\",5,\"B\") xyz\r\n", 0, {{"A", 5, "B"}}},
      {"Ctrl-Z behind the fact", "db_dan(\"A\",5,\"B\")\x1A", 0, {{"A", 5, "B"}}},
      {"bare line feeds",
       "db_dan(\"A\",1,\"B\")\ndb_dan(\"B\",2,\"C\")\n",
       0,
       {{"A", 1, "B"}, {"B", 2, "C"}}},
      {"last line without line end",
       "db_dan(\"A\",1,\"B\")\r\ndb_dan(\"B\",2,\"C\")",
       0,
       {{"A", 1, "B"}, {"B", 2, "C"}}},
      {"empty file", "", 0, {}},
      {"escapes",
       R"(db_dan("A\\B",1,"A\nB"))"
       "\n",
       0,
       {{"A\\B", 1, "A\nB"}}},
      {"a lone backslash is itself",
       R"(db_dan("A\B",1,"x"))"
       "\n",
       0,
       {{"A\\B", 1, "x"}}},
      {"escaped quote does not end the name",
       R"(db_dan("A\"",1,"x"))"
       "\n",
       0,
       {{"A\"", 1, "x"}}},
      {"empty names", "db_dan(\"\",1,\"\")\n", 0, {{"", 1, ""}}},
      {"carriage return inside a name is a blank",
       "db_dan(\"A\rB\",1,\"x\")\r\n",
       0,
       {{"A B", 1, "x"}}},
      {"tab and Ctrl-Z in a name", "db_dan(\"A\tB\x1A\",1,\"x\")\n", 0, {{"A\tB\x1A", 1, "x"}}},
      {"a line ending in CR CR keeps one as a blank",
       "db_dan(\"A\",1,\"B\") \r\r\n",
       0,
       {{"A", 1, "B"}}},

      {"32768", "db_dan(\"A\",32768,\"B\")\n", 1101, {}},
      {"-32769", "db_dan(\"A\",-32769,\"B\")\n", 1101, {}},
      {"plus sign", "db_dan(\"A\",+5,\"B\")\n", 1101, {}},
      {"minus without digits", "db_dan(\"A\",-,\"B\")\n", 1101, {}},
      {"tab before the amount", "db_dan(\"A\",\t5,\"B\")\n", 1101, {}},
      {"blank after the amount", "db_dan(\"A\",5 ,\"B\")\n", 1109, {}},
      {"blank before the name", "db_dan( \"A\",5,\"B\")\n", 1103, {}},
      {"blank after the fact name", "db_dan (\"A\",5,\"B\")\n", 1107, {}},
      {"upper case", "DB_DAN(\"A\",5,\"B\")\n", 1107, {}},
      {"fact name alone", "db_dan\n", 1108, {}},
      {"names without quotes", "db_dan(alpha,5,beta)\n", 1103, {}},
      {"two arguments", "db_dan(\"A\",5)\n", 1109, {}},
      {"four arguments", "db_dan(\"A\",5,\"B\",\"C\")\n", 1109, {}},
      {"closing quote missing", "db_dan(\"A,5,\"B\")\n", 1109, {}},
      {"closing quote missing at the end", "db_dan(\"A\",5,\"B)\n", 1109, {}},
      {"zero byte in a name", std::string("db_dan(\"A\0B\",5,\"C\")\n", 21), 1103, {}},
      {"empty line",
       "db_dan(\"A\",5,\"B\")\r\n\r\ndb_dan(\"B\",5,\"C\")\r\n",
       1107,
       {{"A", 5, "B"}}},
      {"empty line at the end", "db_dan(\"A\",5,\"B\")\r\n\r\n", 1107, {{"A", 5, "B"}}},
      {"blank at the start", " db_dan(\"A\",5,\"B\")\n", 1107, {}},
      {"tab at the start", "\tdb_dan(\"A\",5,\"B\")\n", 1107, {}},
      {"Ctrl-Z on a line of its own", "db_dan(\"A\",5,\"B\")\r\n\x1A", 1107, {{"A", 5, "B"}}},
      {"a chain fact", "cep([\"A\",\"B\"],5)\n", 1107, {}},
      {"binary garbage", std::string("\x00\xFF\x1B[2J", 6), 1107, {}},
  };
  for (const auto& c : cases) {
    const Loaded loaded = load(c.file);
    EXPECT_EQ(loaded.error, c.error) << c.what;
    EXPECT_EQ(loaded.facts, c.facts) << c.what;
    // The fast path for common lines agrees with the rules, line by line.
    std::string_view rest = c.file;
    // Goes on through lines behind the one that stopped the load, so the two parsers are compared
    // on those as well.
    while (!rest.empty()) {
      // Without a line feed, find gives npos, and the minimum turns that into the rest of the
      // text. The line feed is left out of the line, while a carriage return before it stays in.
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      ParsedFact fast;
      ParsedFact slow;
      const std::string_view line = rest.substr(0, end);
      EXPECT_EQ(testing::error_number(parse_fact_line(line, fast)),
                testing::error_number(parse_fact_line_by_the_rules(line, slow)))
          << c.what;
      // Compared for refused lines too: after an error both parsers must have left the same names
      // behind.
      EXPECT_EQ(fast.debtor, slow.debtor) << c.what;
      EXPECT_EQ(fast.creditor, slow.creditor) << c.what;
      // Steps over the line and its line feed. A last line of 5 bytes without one has end + 1 = 6,
      // and the minimum keeps the removal at 5, since remove_prefix must not go beyond the view.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
}

// What the fast path must resolve exactly as the rules do, and where it must
// leave the line to them.
TEST(FactLineParse, EscapesAndEdgesAgreeWithTheRules) {
  // The names are what the parser must give after resolving escapes. In rows with an error they
  // are left empty and are not looked at.
  const struct {
    const char* what;
    std::string line;
    std::uint16_t error;
    std::string debtor;
    std::string creditor;
  } cases[] = {
      {"quoted name", R"(db_dan("ООО \"Вега\"",5,"B"))", 0, "ООО \"Вега\"", "B"},
      {"quoted creditor", R"(db_dan("A",5,"\"Юг\"-19382"))", 0, "A", "\"Юг\"-19382"},
      {"escape first and last", R"(db_dan("\\A\\",5,"\nB\n"))", 0, "\\A\\", "\nB\n"},
      {"only escapes", R"(db_dan("\"\"\\",5,"\n"))", 0, "\"\"\\", "\n"},
      {"lone backslash before a letter", R"(db_dan("A\B\"",5,"x"))", 0, "A\\B\"", "x"},
      {"lone backslash before a blank", R"(db_dan("A\ B",5,"\x\""))", 0, "A\\ B", "\\x\""},
      {"escaped backslash then quote ends the name", R"(db_dan("A\\",5,"B"))", 0, "A\\", "B"},
      {"escaped quote does not end it", R"(db_dan("A\",5,"B"))", 1109, "", ""},
      {"backslash at the end of the line", R"(db_dan("A",5,"B\)", 1109, "", ""},
      {"escaped quote at the end of the line", R"(db_dan("A",5,"B\")", 1109, "", ""},
      {"carriage return after an escape", "db_dan(\"A\\\"\rB\",5,\"C\")", 0, "A\" B", "C"},
      {"carriage return after a backslash", "db_dan(\"A\\\rB\",5,\"C\")", 0, "A\\ B", "C"},
      {"zero byte after an escape", std::string("db_dan(\"A\\\"\0B\",5,\"C\")", 20), 1103, "", ""},
      {"zero byte after a backslash", std::string("db_dan(\"A\\\0\",5,\"C\")", 18), 1103, "", ""},
      {"escape and blanks before the amount", R"(db_dan("\"A\"",  5,"B"))", 0, "\"A\"", "B"},
      {"escape and six digits", R"(db_dan("\"A\"",000005,"B"))", 0, "\"A\"", "B"},
      {"escape and a bad amount", R"(db_dan("\"A\"",5x,"B"))", 1109, "", ""},
      {"escape and text behind", R"(db_dan("\"A\"",5,"\"B\"") tail \" here)", 0, "\"A\"", "\"B\""},
      {"escape and no parenthesis", R"(db_dan("\"A\"",5,"\"B\"")", 1109, "", ""},
      {"empty names", R"(db_dan("",5,""))", 0, "", ""},
      {"shortest line with an escape", R"(db_dan("\n",5,""))", 0, "\n", ""},
  };
  for (const auto& c : cases) {
    const std::string line = cp(c.line);
    ParsedFact fast;
    ParsedFact slow;
    const auto error = testing::error_number(parse_fact_line(line, fast));
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(testing::error_number(parse_fact_line_by_the_rules(line, slow)), error) << c.what;
    // Names mean nothing here after an error. Testing the expected error as well avoids follow-on
    // failures against the empty names of a row that was wrongly accepted.
    if (error != 0 || c.error != 0) continue;
    EXPECT_EQ(fast.debtor, cp(c.debtor)) << c.what;
    EXPECT_EQ(fast.creditor, cp(c.creditor)) << c.what;
    // Each accepted row carries the amount 5, also when it is written as 000005 or with blanks
    // before it.
    EXPECT_EQ(fast.sum, 5) << c.what;
    EXPECT_EQ(fast.debtor, slow.debtor) << c.what;
    EXPECT_EQ(fast.creditor, slow.creditor) << c.what;
    // The length and the quote's place count bytes of the line as written, where an escape still
    // takes two, so they cannot be worked out from the resolved names.
    EXPECT_EQ(fast.length, slow.length) << c.what;
    EXPECT_EQ(fast.creditor_quote, slow.creditor_quote) << c.what;
    EXPECT_EQ(line[fast.creditor_quote], '"') << c.what;
  }
}

// Names are scanned in blocks of bytes: every length around a block, with an
// escape or a stop at every place, and the names ending right at the line's
// end, must read as the rules read them.
TEST(FactLineParse, NamesOfEveryLengthAndEscapeAgreeWithTheRules) {
  // Three real escapes, a backslash that escapes nothing, a carriage return, a zero byte and a
  // bare quote that ends the name too soon. The zero byte is built by count because a string made
  // from the literal "\0" would be empty.
  const std::string inserts[] = {"\\\"", "\\\\", "\\n", "\\q", "\r", std::string(1, '\0'), "\""};
  std::size_t lines = 0;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (const std::string& insert : inserts) {
      // The step grows with the length to limit the number of lines: up to length 7 it is 1 and
      // tries each place, at length 40 it is 1 + 40 / 8 = 6 and tries 0, 6, 12 and so on to 36.
      for (std::size_t at = 0; at <= length; at += 1 + length / 8) {
        std::string name(length, 'n');
        name.insert(at, insert);
        for (const bool as_debtor : {true, false}) {
          // The creditor's quote and parenthesis end the line.
          const std::string line =
              as_debtor ? "db_dan(\"" + name + "\",-7,\"C\")" : "db_dan(\"D\",-7,\"" + name + "\")";
          // A cut of 1 drops the parenthesis, a cut of 2 the closing quote as well. Only the view
          // is shortened: the dropped bytes still lie behind it, so a parser that read past the
          // end would find them and could accept a line it must refuse.
          for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            const std::string_view shown(line.data(), line.size() - cut);
            ParsedFact fast;
            ParsedFact slow;
            const auto error = testing::error_number(parse_fact_line(shown, fast));
            // An assertion that stops the test at the first difference, as one mistake could
            // otherwise be reported for thousands of lines.
            ASSERT_EQ(error, testing::error_number(parse_fact_line_by_the_rules(shown, slow)))
                << shown;
            if (error != 0) continue;
            ++lines;
            ASSERT_EQ(fast.debtor, slow.debtor) << shown;
            ASSERT_EQ(fast.creditor, slow.creditor) << shown;
            ASSERT_EQ(fast.sum, -7) << shown;
            ASSERT_EQ(fast.length, slow.length) << shown;
            ASSERT_EQ(fast.creditor_quote, slow.creditor_quote) << shown;
          }
        }
      }
    }
  }
  // Counts accepted lines only. Without this floor the test would also pass if both parsers
  // refused everything and no name was ever compared.
  EXPECT_GT(lines, 1000u);  // most of them are facts
}

TEST(FactLoading, TheLineBufferHolds43800BytesLineEndIncluded) {
  const std::string head = "db_dan(\"A\",5,\"";
  const std::string tail = "\")";
  // The name fills what head (14 bytes) and tail (2 bytes) leave: a total of 43,799 takes 43,783
  // letters. A total below 16 would wrap around, as the sizes are unsigned.
  auto line_of = [&](std::size_t total) {  // a fact line of `total` bytes before its LF
    return head + std::string(total - head.size() - tail.size(), 'n') + tail;
  };
  // 43,799 bytes and the line feed make exactly 43,800; one byte more is refused with 1003.
  EXPECT_EQ(load(line_of(43'799) + "\n").error, 0);
  EXPECT_EQ(load(line_of(43'800) + "\n").error, 1003);
  EXPECT_EQ(load(line_of(43'800)).error, 0);  // the last line needs no line end
  EXPECT_EQ(load(line_of(43'801)).error, 1003);
  // Fed in small blocks, the same limits hold.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  FactLoader loader(names, ledger);
  // This is no fact, yet the expected error is the one for length: the line has no end, so the
  // limit is met before there is a whole line to judge.
  const std::string endless(1000, 'x');
  std::uint16_t error = 0;
  int blocks = 0;
  // The bound of 100 blocks ends the loop should the limit fail to stop it.
  while (error == 0 && blocks < 100) {
    error = testing::error_number(loader.feed(endless));
    ++blocks;
  }
  EXPECT_EQ(error, 1003);
  // 43 blocks make 43,000 bytes and still fit; the 44th would make 44,000, above 43,800. The error
  // must come from that feed, without waiting for finish.
  EXPECT_EQ(blocks, 44);
}

// Names with escapes are resolved into a buffer the batch shares: long ones
// fill it and empty it mid-batch. Whatever the blocks the bytes come in,
// the firms are numbered in the order first met and every fact is kept.
TEST(FactLoading, EscapedNamesKeepTheirOrderWhateverTheBlocks) {
  std::vector<std::string> firms = {
      cp("ООО \"Вега\""), "Delta_21178", cp("\"Юг\"-19382"), "A\\B", "\"", "\n\\\"", ""};
  for (int i = 0; i < 4; ++i) {  // three of them outgrow the line buffer together
    std::string name;
    // Five bytes a round, so 7,500 for a name. Saved, the quote, the backslash and the line feed
    // take two bytes each, which makes 8 a round and 12,000 in the file.
    for (int k = 0; k < 1500; ++k) name += "\"q\\" + std::to_string(i) + '\n';
    firms.push_back(std::move(name));
  }
  FirmNames names;
  DebtLedger ledger;
  // The seed is fixed and the standard defines the generator's output, so each run builds the same
  // ledger.
  std::mt19937 random(11);
  for (int i = 0; i < 120; ++i) {
    const auto pick = [&] { return firms[random() % firms.size()]; };
    // Braces evaluate their parts from left to right, so the debtor is numbered before the
    // creditor. The id comparison below relies on that order; a call with parentheses would not
    // promise it.
    ledger.append_debt({names.intern(pick()), static_cast<amount>(i - 60), names.intern(pick())});
  }
  const std::string bytes = fact_file_bytes(names, ledger);
  // Line feeds inside names are saved as a backslash and n, so the first one found ends the first
  // line. A line with two long names takes some 24,000 bytes.
  ASSERT_LT(bytes.find('\n') + 1, kLineBufferSize);
  // Blocks of one byte split each escape and each CR LF between two calls; the last size hands
  // over the whole file at once.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
    FirmNames loaded_names;
    DebtLedger loaded;
    FactLoader loader(loaded_names, loaded);
    std::uint16_t error = 0;
    for (std::size_t at = 0; at < bytes.size() && error == 0; at += block)
      error = testing::error_number(loader.feed(std::string_view(bytes).substr(at, block)));
    // Called once, after the last block, and only if no feed has failed.
    if (error == 0) error = testing::error_number(loader.finish());
    ASSERT_EQ(error, 0) << block;
    // Compared with names, not with the list of firms: a firm that was not picked has no number.
    ASSERT_EQ(loaded_names.size(), names.size()) << block;
    // Equal texts under equal ids show that loading met the firms in the same order as the ledger
    // above, which a comparison of the sets of names would miss.
    for (std::uint32_t id = 0; id < names.size(); ++id)
      EXPECT_EQ(loaded_names.text(FirmId{id}), names.text(FirmId{id})) << block << " " << id;
    EXPECT_EQ(fact_file_bytes(loaded_names, loaded), bytes) << block;
  }
}

TEST(FactSaving, ExactBytes) {
  std::string out;
  append_fact_line(out, "A", 5, "B");
  EXPECT_EQ(out, std::string("\x64\x62\x5F\x64\x61\x6E\x28\x22\x41\x22\x2C\x35\x2C\x22\x42\x22\x29"
                             "\x0D\x0A"));
  // append_fact_line adds to what the string already holds, so it has to be emptied between the
  // two checks.
  out.clear();
  // The backslash, the quote and the line feed are each written as an escape of two bytes, while
  // the carriage return becomes a blank. The amount is the lowest that a load accepts.
  append_fact_line(out, "A\\B", -32768, "q\"\n\r");
  EXPECT_EQ(out, "db_dan(\"A\\\\B\",-32768,\"q\\\"\\n \")\r\n");
}

TEST(FactSaving, RoundTrips) {
  // Includes a name ending in a backslash, which must be doubled or it would escape the closing
  // quote, a firm that owes itself, and the same fact twice, as duplicates must not be merged.
  const std::vector<Fact> facts = {
      {cp("Альфа"), 1500, cp("Бета")},
      {cp("Бета"), 700, cp("ООО \"Вега\"")},
      {cp("ООО \"Вега\""), -200, cp("Альфа")},
      {"A\\B", 0, "A\\"},
      {"A\nB", 32767, ""},
      {"tab\there", -32768, "z\x1A"},
      {"A", 5, "A"},
      {"A", 5, "A"},
  };
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  for (const Fact& f : facts)
    ledger.append_debt({names.intern(f.debtor), f.sum, names.intern(f.creditor)});
  const std::string bytes = fact_file_bytes(names, ledger);
  const Loaded loaded = load(bytes);
  EXPECT_EQ(loaded.error, 0);
  EXPECT_EQ(loaded.facts, facts);
  // Looks at the saved text itself, because a mistake made alike in saving and loading would still
  // pass the round trip.
  EXPECT_NE(bytes.find(cp("db_dan(\"Бета\",700,\"ООО \\\"Вега\\\"\")\r\n")), std::string::npos);

  // A carriage return in a name is saved as a blank, once and for all.
  ledger::FirmNames names2;
  ledger::DebtLedger ledger2;
  ledger2.append_debt({names2.intern("A\rB"), 1, names2.intern("x")});
  EXPECT_EQ(load(fact_file_bytes(names2, ledger2)).facts, (std::vector<Fact>{{"A B", 1, "x"}}));
}

}  // namespace
}  // namespace zachet::ledger
