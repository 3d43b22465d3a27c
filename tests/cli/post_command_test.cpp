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

}  // namespace
}  // namespace zachet::cli
