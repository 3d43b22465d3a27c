/*
 * Checks the graph command from two sides: run_graph_command on a ledger in a scratch directory,
 * and the command line that fills its arguments. The ledgers are rings of firms, so the counts of
 * firms and debts, and which chains exist, follow from two numbers. Tests that run the command set
 * GraphArguments directly and look at the status, the output and the error text. Tests of the
 * options go through parse, which reads no ledger.
 */
#include "cli/graph_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "files/system_calls.h"
#include "support/captured_command.h"
#include "support/fact_text.h"
#include "support/scratch_dir.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

// A ring of `firms` firms, each owing the next `per_firm` debts.
std::string ring_ledger(int firms, int per_firm) {
  std::string text;
  // Names appended, not "F" + std::to_string(): g++ 12 warns wrongly on
  // that in some unity batches.
  const auto name = [](int f) {
    std::string firm = "F";
    firm += std::to_string(f);
    return firm;
  };
  // The debts of one firm differ by amount, 1 to per_firm, and the modulo closes the ring. With 3
  // firms and 1 debt each: F0 owes F1 1, F1 owes F2 1, F2 owes F0 1.
  for (int f = 0; f < firms; ++f)
    for (int d = 0; d < per_firm; ++d)
      text += testing::fact_text(name(f), d + 1, name((f + 1) % firms));
  return text;
}

testing::CommandResult graph(const GraphArguments& arguments) {
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  return testing::run_captured(
      [&](int out, std::FILE* err) { return run_graph_command(arguments, files, out, err); });
}

// The arguments as the command line reads and checks them, or its problem.
struct Parsed {
  GraphArguments arguments;
  std::string problem;
};

Parsed parse(std::vector<const char*> words) {
  // The parser expects a whole argument vector, so the program and command names go in front and a
  // test passes only the options.
  words.insert(words.begin(), {"zachet", "graph"});
  const ParsedLine line = parse_command_line(static_cast<int>(words.size()), words.data());
  if (line.kind != ParsedLine::Kind::command) return {{}, line.text};
  const auto* graph = dynamic_cast<const InvocationOf<GraphArguments>*>(line.command.get());
  EXPECT_NE(graph, nullptr);
  // EXPECT_NE records a failure but does not stop, so a null pointer still has to be handled here.
  // The arguments are returned by value because the command belongs to line, which ends with this
  // function.
  return {graph ? graph->arguments() : GraphArguments{}, {}};
}

TEST(GraphCommand, RefusesAPictureLargerThanItsLimitsAndSaysItsSize) {
  const ScratchDir dir;
  ScratchDir::write_file("db.txt", ring_ledger(10, 3));  // 10 firms, 30 debts
  struct Case {
    std::size_t max_firms;
    std::size_t max_debts;
    bool refused;
  };
  // Both limits are inclusive: 10 and 30 fit exactly, while one less of either is enough to
  // refuse.
  const Case cases[] = {{10, 30, false}, {9, 30, true}, {10, 29, true}, {200, 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_firms) + " firms, " + std::to_string(c.max_debts) + " debts");
    GraphArguments arguments;
    arguments.max_firms = c.max_firms;
    arguments.max_debts = c.max_debts;
    const auto result = graph(arguments);
    if (c.refused) {
      EXPECT_EQ(result.status, 2);
      // A refusal writes nothing to the output, so no half a picture reaches whoever reads it.
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("would hold 10 firms and 30 debts"), std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find("--around FIRM"), std::string::npos);
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out.substr(0, 13), "digraph debts");
    }
  }
  // Narrowed, the same ledger fits the smaller limits.
  GraphArguments around;
  // One step from F0 in the ring reaches F9, which owes it, and F1, which it owes: 3 firms. Each
  // of the two links carries 3 debts, which makes 6, exactly the limits set below.
  around.around = "F0";
  around.depth = 1;
  around.max_firms = 3;
  around.max_debts = 6;
  EXPECT_EQ(graph(around).status, 0);
}

TEST(GraphCommand, SaysWhatItCannotFind) {
  const ScratchDir dir;
  ScratchDir::write_file("db.txt", ring_ledger(3, 1));  // F0 -> F1 -> F2 -> F0
  struct Case {
    const char* around;
    const char* chain;
    int status;
    const char* said;
  };
  // A chain names the creditor first, each firm being owed by the one after it. So F2, F1, F0 is
  // found, since F1 owes F2 and F0 owes F1, whereas F0, F1 would need F1 to owe F0. An unknown
  // firm gives 4, and known firms without the chain give 5.
  const Case cases[] = {
      {"F9", "", 4, "no firm named \"F9\""},
      {"", "F1\tF9", 4, "no firm named \"F9\""},
      {"", "F0\tF1", 5, "holds no such chain"},  // F1 owes F2, not F0
      {"", "1\t1\tF2\tF1\tF0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.around) + "|" + c.chain);
    GraphArguments arguments;
    arguments.around = c.around;
    arguments.chain = c.chain;
    const auto result = graph(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
}

TEST(GraphCommand, WritesThePictureTheExtensionAsksForTheSameEachTime) {
  const ScratchDir dir;
  ScratchDir::write_file("db.txt", ring_ledger(4, 2));
  GraphArguments arguments;
  // F3 owes F0 in a ring of four, so this chain exists and the command succeeds.
  arguments.chain = "F0\tF3";
  const auto dot = graph(arguments);
  ASSERT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(graph(arguments).out, dot.out);
  for (const char* name : {"a.svg", "a.dot"}) {
    SCOPED_TRACE(name);
    arguments.picture = name;
    ASSERT_EQ(graph(arguments).status, 0);
    const std::string first = ScratchDir::read_file(name);
    // The second run writes over the picture of the first, so an existing picture is no error and
    // must come out with the same bytes.
    ASSERT_EQ(graph(arguments).status, 0);
    EXPECT_EQ(ScratchDir::read_file(name), first);
    if (std::string(name) == "a.dot") {
      // With no picture named, the DOT text goes to the output; a .dot file has to hold exactly
      // that text.
      EXPECT_EQ(first, dot.out);
    } else {
      EXPECT_NE(first.find("<svg"), std::string::npos);
    }
  }
}

TEST(GraphCommand, NeverDrawsOverTheLedger) {
  const ScratchDir dir;
  const std::string ledger = ring_ledger(3, 1);
  ScratchDir::write_file("db.dot", ledger);
  GraphArguments arguments;
  arguments.ledger = "db.dot";
  // The path is spelled differently from the ledger's, so comparing the two strings would not
  // catch that they are one file. The ledger is named .dot so that the extension is no reason to
  // refuse.
  arguments.picture = "./db.dot";
  const auto result = graph(arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("is the ledger itself"), std::string::npos) << result.err;
  EXPECT_EQ(ScratchDir::read_file("db.dot"), ledger);
}

TEST(GraphCommand, ReadsItsOptions) {
  const Parsed full = parse({"-f", "x.txt", "-o", "p.svg", "--around", "Альфа", "--depth", "3",
                             "--max-firms", "5", "--max-debts", "7"});
  EXPECT_EQ(full.problem, "");
  EXPECT_EQ(full.arguments.ledger, "x.txt");
  EXPECT_EQ(full.arguments.picture, "p.svg");
  // The firm is typed in the encoding of the command line but kept in CP866, as names stand in the
  // ledger.
  EXPECT_EQ(full.arguments.around, "\x80\xab\xec\xe4\xa0");  // CP866
  EXPECT_EQ(full.arguments.depth, 3u);
  EXPECT_EQ(full.arguments.max_firms, 5u);
  EXPECT_EQ(full.arguments.max_debts, 7u);
  // Chains that pass the check: two numbers before the firms, one number, none, and a line that
  // still ends in its newline.
  for (const char* line : {"3\t50\tA\tB", "50\tA\tB", "A\tB\tC", "12\tA\tB\n"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parse({"--chain", line}).problem, "");
  }
  struct Case {
    std::vector<const char*> words;
    const char* problem;
  };
  const Case cases[] = {
      {{"-o", "p.jpg"}, "graph: -o p.jpg names no picture"},
      {{"--depth", "1"}, "graph: --depth needs --around"},
      {{"--chain", "A\tB", "--clear"}, "graph draws --chain or --clear, not both"},
      {{"--chain", "A"}, "graph: --chain is no chain: a chain has at least two firms"},
      {{"--chain", "1\t99999\tA\tB"},
       "graph: --chain is no chain: its sum is outside -32768..32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // Only the beginning is compared, so a problem may go on after the expected text. A line
    // accepted by mistake has an empty problem and fails here.
    EXPECT_EQ(parse(c.words).problem.substr(0, std::string(c.problem).size()), c.problem);
  }
}

}  // namespace
}  // namespace zachet::cli
