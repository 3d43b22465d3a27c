#include "ledger/fact_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ledger/fact_file.h"
#include "support/console_fixture.h"

namespace zachet::ledger {
namespace {

using testing::cp;

struct Fact {
  std::string debtor;
  amount sum;
  std::string creditor;
  friend bool operator==(const Fact&, const Fact&) = default;
};

std::ostream& operator<<(std::ostream& out, const Fact& f) {
  return out << "(" << f.debtor << "," << f.sum << "," << f.creditor << ")";
}

struct Loaded {
  std::uint16_t error;
  std::vector<Fact> facts;
};

Loaded load(std::string_view bytes) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  Loaded result{load_fact_bytes(bytes, names, ledger), {}};
  ledger.list_debts([&](const ledger::Debt& f) {
    result.facts.push_back(
        {std::string(names.text(f.debtor)), f.sum, std::string(names.text(f.creditor))});
    return true;
  });
  return result;
}

TEST(FactLoading, LinesAndTheirResults) {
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
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      ParsedFact fast;
      ParsedFact slow;
      const std::string_view line = rest.substr(0, end);
      EXPECT_EQ(parse_fact_line(line, fast), parse_fact_line_by_the_rules(line, slow)) << c.what;
      EXPECT_EQ(fast.debtor, slow.debtor) << c.what;
      EXPECT_EQ(fast.creditor, slow.creditor) << c.what;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
}

TEST(FactLoading, TheLineBufferHolds43800BytesLineEndIncluded) {
  const std::string head = "db_dan(\"A\",5,\"";
  const std::string tail = "\")";
  auto line_of = [&](std::size_t total) {  // a fact line of `total` bytes before its LF
    return head + std::string(total - head.size() - tail.size(), 'n') + tail;
  };
  EXPECT_EQ(load(line_of(43'799) + "\n").error, 0);
  EXPECT_EQ(load(line_of(43'800) + "\n").error, 1003);
  EXPECT_EQ(load(line_of(43'800)).error, 0);  // the last line needs no line end
  EXPECT_EQ(load(line_of(43'801)).error, 1003);
  // Fed in small blocks, the same limits hold.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  FactLoader loader(names, ledger);
  const std::string endless(1000, 'x');
  std::uint16_t error = 0;
  int blocks = 0;
  while (error == 0 && blocks < 100) {
    error = loader.feed(endless);
    ++blocks;
  }
  EXPECT_EQ(error, 1003);
  EXPECT_EQ(blocks, 44);
}

TEST(FactSaving, ExactBytes) {
  std::string out;
  append_fact_line(out, "A", 5, "B");
  EXPECT_EQ(out, std::string("\x64\x62\x5F\x64\x61\x6E\x28\x22\x41\x22\x2C\x35\x2C\x22\x42\x22\x29"
                             "\x0D\x0A"));
  out.clear();
  append_fact_line(out, "A\\B", -32768, "q\"\n\r");
  EXPECT_EQ(out, "db_dan(\"A\\\\B\",-32768,\"q\\\"\\n \")\r\n");
}

TEST(FactSaving, RoundTrips) {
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
  EXPECT_NE(bytes.find(cp("db_dan(\"Бета\",700,\"ООО \\\"Вега\\\"\")\r\n")), std::string::npos);

  // A carriage return in a name is saved as a blank, once and for all.
  ledger::FirmNames names2;
  ledger::DebtLedger ledger2;
  ledger2.append_debt({names2.intern("A\rB"), 1, names2.intern("x")});
  EXPECT_EQ(load(fact_file_bytes(names2, ledger2)).facts, (std::vector<Fact>{{"A B", 1, "x"}}));
}

}  // namespace
}  // namespace zachet::ledger
