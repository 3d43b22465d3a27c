#include "cli/post_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli/chain_line.h"
#include "ledger/fact_file.h"
#include "ledger/fact_line.h"
#include "offset/chain_search.h"
#include "offset/chain_table.h"
#include "offset/offset_posting.h"
#include "support/captured_command.h"
#include "support/change_during_save.h"
#include "support/fault_system_calls.h"
#include "support/random_ledger.h"
#include "support/scratch_dir.h"
#include "text/cp866.h"

namespace zachet::cli {
namespace {

using testing::ScratchDir;

using PostResult = testing::CommandResult;

PostResult post(const PostArguments& command, files::SystemCalls& calls) {
  files::FileLayer files(calls, nullptr);
  return testing::run_captured(
      [&](int out, std::FILE* err) { return run_post(command, files, out, err); });
}

PostArguments post_line(std::string debtor, std::int16_t amount, std::int64_t number) {
  PostArguments command;
  command.debtor = std::move(debtor);
  command.amount = amount;
  command.chain_number = number;
  return command;
}

std::string fact(std::string_view debtor, ledger::amount sum, std::string_view creditor) {
  std::string line;
  ledger::append_fact_line(line, debtor, sum, creditor);
  return line;
}

// The ledger after the dialogue's choice of chain `number`: its search into
// the chain table, entry number - 1, its posting; empty when it posts nothing.
std::string as_the_dialogue_posts(const std::string& file, std::string_view debtor,
                                  std::int16_t limit, std::int64_t number) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  EXPECT_TRUE(ledger::load_fact_bytes(file, names, ledger).ok());
  const std::optional<ledger::FirmId> found = names.find(debtor);
  if (!found) return {};
  const ledger::FirmId start = *found;
  offset::ChainTable chains;
  offset::find_chains(ledger, names.size(), start, limit, chains, {});
  if (number < 1 || static_cast<std::size_t>(number) > chains.size()) return {};
  const offset::ChainId chosen = chains.entry(static_cast<std::size_t>(number) - 1);
  if (!offset::post_offset(ledger, chains.path(chosen), *chains.chain_sum(chosen))) return {};
  return ledger::fact_file_bytes(names, ledger);
}

// The lines of a file without their CR LF, in UTF-8 as the output shows them.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text::utf8_from_cp866(file.substr(at, end - at)));
  return lines;
}

// The dry run's lines of one kind ("before" or "after"): number, text.
std::vector<std::pair<std::size_t, std::string>> numbered_lines(const std::string& out,
                                                                const std::string& kind) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  const std::string start = "\n" + kind + "\t";
  for (std::size_t at = 0; (at = out.find(start, at)) != std::string::npos;) {
    const std::size_t number = at + start.size();
    const std::size_t text = out.find('\t', number) + 1;
    const std::size_t end = out.find('\n', text);
    lines.emplace_back(std::stoul(out.substr(number, text - 1 - number)),
                       out.substr(text, end - text));
    at = end;
  }
  return lines;
}

class PostCommandTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  files::PosixSystemCalls calls_;
};

// Each chain number of random ledgers, and the one past the last: the
// ledger the dialogue's choice of that number leaves, or status 5 and the
// ledger untouched; a dry run leaves it untouched and shows the new front.
TEST_F(PostCommandTest, PostsTheChainTheDialogueNumbersSo) {
  std::mt19937 random(20270114);
  int posted = 0;
  for (int round = 0; round < 1000; ++round) {
    // Then denser ones, with a firm that owes nothing, for more and longer chains.
    const bool dense = round >= 300;
    testing::RandomLedger made =
        testing::random_ledger(random, round % 300 < 150 ? 1 : 4, dense ? 30 : 15);
    if (dense) std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    // Names with a quote and a control byte: escaped in the file, glyphs in the output.
    const auto name = [](int f) {
      std::string text = "\x80\"\x1B";
      text += std::to_string(f);
      return text;
    };
    std::string file;
    for (const auto& d : made.debts)
      ledger::append_fact_line(file, name(d[0]), static_cast<ledger::amount>(d[1]), name(d[2]));
    const auto limit = static_cast<std::int16_t>(made.limit);
    for (std::int64_t number = 1;; ++number) {
      SCOPED_TRACE("round " + std::to_string(round) + ", chain " + std::to_string(number));
      ScratchDir::write_file("db.txt", file);
      const std::string expected = as_the_dialogue_posts(file, name(made.start), limit, number);
      PostArguments dry = post_line(name(made.start), limit, number);
      dry.dry_run = true;
      const PostResult tried = post(dry, calls_);
      ASSERT_EQ(ScratchDir::read_file("db.txt"), file);
      const PostResult done = post(post_line(name(made.start), limit, number), calls_);
      if (expected.empty()) {
        EXPECT_NE(done.status, 0);
        EXPECT_EQ(tried.status, done.status);
        EXPECT_EQ(ScratchDir::read_file("db.txt"), file);
        break;
      }
      ASSERT_EQ(done.status, 0) << done.err;
      ASSERT_EQ(ScratchDir::read_file("db.txt"), expected);
      ++posted;
      // The dry run shows each rewritten line where it was, and the new
      // ledger's first lines in order.
      ASSERT_EQ(tried.status, 0);
      EXPECT_TRUE(tried.out.starts_with(done.out)) << tried.out;
      const auto before = numbered_lines(tried.out, "before");
      const auto after = numbered_lines(tried.out, "after");
      ASSERT_EQ(before.size(), after.size());
      ASSERT_FALSE(after.empty());
      const auto old_lines = lines_of(file);
      const auto new_lines = lines_of(expected);
      for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(after[k].first, k + 1);
        EXPECT_EQ(after[k].second, new_lines[k]);
        ASSERT_LE(before[k].first, old_lines.size());
        EXPECT_EQ(before[k].second, old_lines[before[k].first - 1]);
      }
    }
  }
  EXPECT_GT(posted, 300);
}

using ChangeWhileSaving = testing::ChangeDuringSave;

TEST_F(PostCommandTest, ALedgerChangedSinceItWasReadIsLeftAsTheOtherProgramLeftIt) {
  const std::string file = fact("A", 50, "B") + fact("B", 20, "C");
  const std::string other = file + fact("C", 5, "D");
  ScratchDir::write_file("db.txt", file);
  ChangeWhileSaving calls([&] { ScratchDir::write_file("db.txt", other); });
  const PostResult result = post(post_line("A", 100, 1), calls);
  EXPECT_EQ(result.status, 2003 % 256);
  EXPECT_EQ(result.out, "");  // nothing claimed as posted
  EXPECT_EQ(result.err,
            "zachet: db.txt: error 2003: Ledger changed by another program since it was read\n");
  EXPECT_EQ(ScratchDir::read_file("db.txt"), other);
}

// A script read a chain with its sum 100; another program then lowered a
// debt on it to 40. Posting by the line it read, with --chain or the whole
// --expect line, is refused and writes nothing; by the names alone it posts
// the new sum.
TEST_F(PostCommandTest, ALineWithASumPostsOnlyWhileTheChainStillHasIt) {
  const std::string lowered = fact("A", 100, "B") + fact("B", 40, "C");
  const auto chain_of = [](const char* line) {
    PostArguments command = post_line("A", 1000, 0);
    command.chain = *read_chain_line(line);
    return command;
  };
  PostArguments expect_line = post_line("A", 1000, 1);
  expect_line.expected_chain = "C\tB\tA";
  expect_line.expected_sum = 100;
  const struct {
    const char* what;
    PostArguments command;
    std::string err;
  } refused[] = {
      {"--chain with the sum", chain_of("100\tC\tB\tA"),
       "zachet: the chain's sum is now 40, not 100; nothing was posted\n"},
      {"--expect with list's line", expect_line,
       "zachet: the sum of chain 1 is now 40, not the 100 expected; nothing was posted\n"},
      {"--chain not ending at the debtor", chain_of("C\tB"),
       "zachet: \"C\tB\" is not a chain from \"A\": it does not end at that debtor; nothing was "
       "posted\n"},
      {"--chain through a firm that owes", chain_of("B\tA"),
       "zachet: \"B\tA\" is not a chain from \"A\": not each firm owes the next, a firm comes "
       "twice, or the first owes something; nothing was posted\n"},
      {"--chain with a debt missing", chain_of("C\tA"),
       "zachet: \"C\tA\" is not a chain from \"A\": not each firm owes the next, a firm comes "
       "twice, or the first owes something; nothing was posted\n"},
      {"--chain naming no firm", chain_of("D\tB\tA"),
       "zachet: \"D\tB\tA\" is not a chain from \"A\": the ledger names no firm \"D\"; nothing "
       "was posted\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    ScratchDir::write_file("db.txt", lowered);
    const PostResult result = post(c.command, calls_);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ScratchDir::read_file("db.txt"), lowered);
  }
  // A firm twice: C owes B back, and the line runs round.
  const std::string round = fact("A", 100, "B") + fact("B", 40, "C") + fact("C", 5, "B");
  ScratchDir::write_file("db.txt", round);
  EXPECT_EQ(post(chain_of("B\tC\tB\tA"), calls_).status, 5);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), round);

  for (const char* line : {"40\tC\tB\tA", "C\tB\tA"}) {
    SCOPED_TRACE(line);
    ScratchDir::write_file("db.txt", lowered);
    const PostResult result = post(chain_of(line), calls_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "40\tC\tB\tA\n");
    EXPECT_EQ(ScratchDir::read_file("db.txt"), fact("B", 0, "C") + fact("A", 60, "B"));
  }
  expect_line.expected_sum = 40;
  ScratchDir::write_file("db.txt", lowered);
  EXPECT_EQ(post(expect_line, calls_).status, 0);
  EXPECT_EQ(ScratchDir::read_file("db.txt"), fact("B", 0, "C") + fact("A", 60, "B"));
}

// --chain posts what the dialogue posts for the chain of those names, on
// random ledgers: every chain of each listing, by its best line.
TEST_F(PostCommandTest, ChainPostsTheSameAsTheNumberOfThatChain) {
  std::mt19937 random(20261226);
  int posted = 0;
  for (int round = 0; round < 300; ++round) {
    testing::RandomLedger made = testing::random_ledger(random, round % 3, 25);
    std::erase_if(made.debts, [&](const auto& d) { return d[0] == made.firms - 1; });
    const auto name = [](int f) {
      std::string text = "F";
      text += std::to_string(f);
      return text;
    };
    std::string file;
    for (const auto& d : made.debts)
      ledger::append_fact_line(file, name(d[0]), static_cast<ledger::amount>(d[1]), name(d[2]));
    const auto limit = static_cast<std::int16_t>(made.limit);
    ScratchDir::write_file("db.txt", file);
    PostArguments listing = post_line(name(made.start), limit, 1);
    listing.dry_run = true;
    for (std::int64_t number = 1;; ++number) {
      SCOPED_TRACE("round " + std::to_string(round) + ", chain " + std::to_string(number));
      listing.chain_number = number;
      const PostResult numbered = post(listing, calls_);
      if (numbered.status != 0) break;
      // "N\tSUM\tnames\n..." less its number is best's line.
      const std::string line = numbered.out.substr(
          numbered.out.find('\t') + 1, numbered.out.find('\n') - numbered.out.find('\t') - 1);
      PostArguments by_line = post_line(name(made.start), limit, 0);
      by_line.chain = *read_chain_line(line);
      const PostResult done = post(by_line, calls_);
      const std::string expected = as_the_dialogue_posts(file, name(made.start), limit, number);
      if (expected.empty()) {
        EXPECT_EQ(done.status, 5);
        EXPECT_EQ(ScratchDir::read_file("db.txt"), file);
        continue;
      }
      ASSERT_EQ(done.status, 0) << done.err;
      EXPECT_EQ(done.out, line + "\n");
      EXPECT_EQ(ScratchDir::read_file("db.txt"), expected);
      ScratchDir::write_file("db.txt", file);
      ++posted;
    }
  }
  EXPECT_GT(posted, 200);
}

}  // namespace
}  // namespace zachet::cli
