#include "ledger/parallel_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ledger/ledger_check.h"
#include "support/file_bytes.h"
#include "support/random_ledger.h"

namespace zachet::ledger {
namespace {

// Everything a check found, as comparable values: the errors in the order
// they were reported, the warnings with their firms' names, the totals,
// and every firm's name and first line by its number.
struct Found {
  std::vector<LineError> errors;
  std::vector<LineWarning> warnings;
  std::vector<std::string> warned_names;
  CheckTotals totals;
  std::vector<std::string> names;
  std::vector<std::size_t> first_lines;
  friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << found.errors.size() << " errors, " << found.warnings.size() << " warnings, "
       << found.names.size() << " firms, stopped after line " << found.totals.stopped_after_line
       << " with " << found.totals.lines_not_read << " not read";
}

template <class Check>
Found found_by(const Check& check, std::vector<LineError> errors) {
  const auto& found = check.findings();
  Found out;
  out.errors = std::move(errors);
  out.warnings = found.warnings();
  for (const LineWarning& warning : out.warnings)
    if (warning.kind == WarningKind::self_debt || warning.kind == WarningKind::same_debt_twice ||
        warning.kind == WarningKind::similar_names)
      out.warned_names.push_back(std::string(found.names().text(warning.firm)) + '|' +
                                 std::string(found.names().text(warning.other_firm)));
  out.totals = found.totals();
  for (std::uint32_t id = 0; id < found.names().size(); ++id) {
    out.names.emplace_back(found.names().text(FirmId{id}));
    out.first_lines.push_back(found.first_line_of(FirmId{id}));
  }
  return out;
}

Found checked_on_one_thread(std::string_view bytes, std::size_t max_errors,
                            std::uint64_t scored_bytes) {
  std::vector<LineError> errors;
  LedgerCheck check([&](const LineError& error) { errors.push_back(error); }, max_errors,
                    scored_bytes);
  check.feed(bytes);
  check.finish();
  return found_by(check, std::move(errors));
}

// The same on threads, fed in reads of at most `block` bytes.
Found checked_on_threads(std::string_view bytes, std::size_t max_errors, std::size_t threads,
                         CheckSplit split, std::size_t block) {
  std::vector<LineError> errors;
  ParallelLedgerCheck check([&](const LineError& error) { errors.push_back(error); }, max_errors,
                            threads, split);
  // Reads of a few bytes end parts mid-line; on the long lines they would
  // only take time.
  if (bytes.size() > 4096) block = std::max<std::size_t>(block, 4096);
  while (!bytes.empty()) {
    const std::span<char> room = check.room();
    const std::size_t count = std::min({room.size(), block, bytes.size()});
    std::copy_n(bytes.data(), count, room.data());
    bytes.remove_prefix(count);
    check.took(count);
  }
  check.finish();
  return found_by(check, std::move(errors));
}

// Random ledgers whose names fold alike, stand in code page 866, UTF-8 or
// Windows-1251, hold escapes; with self debts, debts twice, text behind
// the fact, LF and CR LF, and lines that break a rule now and then.
std::string random_check_ledger(std::mt19937& random) {
  static const char* const kNames[] = {"Acme",
                                       "ACME",
                                       " acme ",
                                       "\x8E\xAE\xAE \\\"\x90\\\"",  // ООО "Р" in 866
                                       "\x8E\x8E\x8E \\\"\x90\\\"",
                                       "\xD0\x9E\xD0\x9E\xD0\x9E",   // ООО in UTF-8
                                       "\xCE\xEE\xEE \xF0\xEE\xE3",  // Windows-1251
                                       "two\\nlines",
                                       "",
                                       "\xF0\xF1 \xA5"};
  static const char* const kTails[] = {"", "", "", " note", "\r", " \t", "\xF0 tail"};
  static const char* const kBad[] = {"",
                                     " db_dan(\"A\",1,\"B\")",
                                     "db_dan(\"A\",1,\"B\"",
                                     "db_dan(\xA0",
                                     "db_dan(\"A\",99999,\"B\")",
                                     "\x1A",
                                     "\xEF\xBB\xBF"
                                     "db_dan(\"A\",1,\"B\")"};
  const testing::RandomLedger made = testing::random_ledger(random, 3, 40);
  return testing::random_ledger_file(random, made, {kNames, kTails, kBad, 8, 5});
}

// Ledgers made to break the cutting: lines too long for the buffer by a
// byte or more, with and without their end, first and last; one that a
// save would write too long; errors on the first and the last line.
std::vector<std::string> hostile_check_ledgers() {
  const std::string fact = "db_dan(\"A\",1,\"B\")\r\n";
  const std::string twice = "db_dan(\"A\",1,\"a\")\n";
  const std::string long_name(kLineBufferSize / 2 - 10, '\\');
  std::string many;
  for (int i = 0; i < 200; ++i)
    many += "db_dan(\"F" + std::to_string(i % 37) + "\",1,\"f" + std::to_string(i % 11) + "\")\n";
  return {
      "",
      "\n",
      fact,
      std::string(kLineBufferSize + 1, 'x') + "\n" + fact + "bad\n" + fact,
      fact + std::string(kLineBufferSize, 'x') + "\n" + twice + twice,
      fact + std::string(kLineBufferSize + 1, 'x') + "\nbad\n" + fact,
      fact + "bad\n" + std::string(kLineBufferSize + 100, 'y'),
      fact + std::string(kLineBufferSize, 'z'),
      "db_dan(\"" + long_name + long_name + "\",1,\"B\")\n" + fact + "bad\n",
      "\xEF\xBB\xBF" + fact + "\xEF\xBB\xBF" + fact,
      "garbage\n" + many + "more garbage\n" + many,
      many + "db_dan(\"F1\",1,\"G\"\n" + many + "\x1A",
  };
}

std::vector<std::string> every_check_ledger() {
  std::vector<std::string> all = hostile_check_ledgers();
  const std::vector<std::string> corpus = testing::bytes_of_files_in(ZACHET_FACT_CORPUS);
  EXPECT_FALSE(corpus.empty());
  all.insert(all.end(), corpus.begin(), corpus.end());
  std::mt19937 random(2727);
  for (int i = 0; i < 30; ++i) all.push_back(random_check_ledger(random));
  return all;
}

// Threads (0: the calling thread alone), parts, reads, the names a worker
// keeps and the bytes the guess scores: parts of a byte hold a line each,
// reads of a few bytes end parts mid-line, workers that keep two names
// start afresh often, and a guess that scores a few bytes reaches its bound
// within a part.
struct CheckCut {
  std::size_t threads;
  CheckSplit split;
  std::size_t block;
};
const CheckCut kCheckCuts[] = {
    {2, {1, 2, 7}, 3},
    {7, {64, kMostWorkerNames, 40}, 5},
    {1, {200, 3, EncodingGuess::kScoredBytes}, 7},
    {0, {1, kMostWorkerNames, 1}, 2},
};

TEST(ParallelCheck, FindsWhatOneThreadFinds) {
  for (const std::string& bytes : every_check_ledger()) {
    for (const std::size_t max_errors : {0, 1, 2, 5}) {
      for (const CheckCut& cut : kCheckCuts) {
        const Found expected = checked_on_one_thread(bytes, max_errors, cut.split.scored_bytes);
        ASSERT_EQ(checked_on_threads(bytes, max_errors, cut.threads, cut.split, cut.block),
                  expected)
            << cut.threads << " threads, parts of " << cut.split.part_size << ", reads of "
            << cut.block << ", at most " << max_errors << " errors, on: " << bytes.substr(0, 200);
      }
    }
  }
}

// More than a part of the real size, with names in three encodings in
// turn and a bad line in the second part: the guess reaches its bound in
// a part, and the limit cuts a part that workers have checked past it.
TEST(ParallelCheck, FindsWhatOneThreadFindsInPartsOfTheRealSize) {
  std::string text;
  const std::string filler(200, 'x');
  for (int i = 0; text.size() < kLoadPartSize * 5 / 4; ++i) {
    static const char* const kLetters[] = {"\xAE\xAE", "\xD0\x9E", "\xEE\xEE"};
    text += "db_dan(\"" + std::string(kLetters[i / 700 % 3]) + std::to_string(i % 500) + filler +
            "\"," + std::to_string(i % 3) + ",\"\\\"" + std::to_string(i % 77) + "\\\"\")\r\n";
    if (i % 1800 == 1799) text += "bad\r\n";
  }
  for (const std::size_t max_errors : {0, 1}) {
    const Found expected = checked_on_one_thread(text, max_errors, 100'000);
    EXPECT_EQ(checked_on_threads(text, max_errors, 3, {kLoadPartSize, kMostWorkerNames, 100'000},
                                 kLoadReadBlock),
              expected);
  }
}

}  // namespace
}  // namespace zachet::ledger
