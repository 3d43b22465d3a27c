#include "ledger/parallel_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "files/file_layer.h"
#include "files/sha256.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "support/fault_system_calls.h"
#include "support/file_bytes.h"
#include "support/random_ledger.h"
#include "support/scratch_dir.h"

namespace zachet::ledger {
namespace {

// What a load made, as comparable text: every name by its number, every
// debt with its tail, and the error with its line.
struct Loaded {
  std::vector<std::string> names;
  std::vector<std::string> debts;
  std::uint16_t error = 0;
  std::size_t error_line = 0;
  std::string digest;  // of the bytes, when they loaded
  friend bool operator==(const Loaded&, const Loaded&) = default;
};

Loaded seen(const FirmNames& names, const DebtLedger& ledger, const Result<void>& result,
            std::size_t line) {
  Loaded out;
  for (std::uint32_t id = 0; id < names.size(); ++id)
    out.names.emplace_back(names.text(FirmId{id}));
  ledger.list_debts_with_tails([&](const Debt& debt, std::string_view tail) {
    out.debts.push_back(std::to_string(debt.debtor.index) + ' ' + std::to_string(debt.sum) + ' ' +
                        std::to_string(debt.creditor.index) + '|' + std::string(tail));
    return true;
  });
  if (!result) {
    out.error = result.error().number;
    // Only a line's error belongs to a line.
    if (out.error != errors::kCannotOpen) out.error_line = line;
  }
  return out;
}

void PrintTo(const Loaded& loaded, std::ostream* out) {
  *out << loaded.names.size() << " names, " << loaded.debts.size() << " debts, error "
       << loaded.error << " on line " << loaded.error_line;
}

// The loader on one thread, fed the bytes at once; with `read_fails`, the
// read after them fails instead of the file ending.
Loaded on_one_thread(std::string_view bytes, bool read_fails = false) {
  FirmNames names;
  DebtLedger ledger;
  FactLoader loader(names, ledger);
  Result<void> result = loader.feed(bytes);
  if (result) result = read_fails ? run_time_failure(errors::kCannotOpen) : loader.finish();
  Loaded out = seen(names, ledger, result, loader.line_number());
  if (result) {
    files::Sha256 digest;
    digest.add(bytes);
    out.digest = digest.hex();
  }
  return out;
}

// The same through the parallel loader, fed in reads of at most `block` bytes.
Loaded on_threads(std::string_view bytes, std::size_t threads, std::size_t part_size,
                  std::size_t block, std::size_t worker_names, bool read_fails = false) {
  FirmNames names;
  DebtLedger ledger;
  files::Sha256 digest;  // outlives the loader, whose workers feed it
  ParallelFactLoader loader(names, ledger, threads, part_size, worker_names);
  loader.digest_into(digest);
  // Reads of a few bytes end parts mid-line; on the long lines they would
  // only take time.
  if (bytes.size() > 4096) block = std::max<std::size_t>(block, 4096);
  Result<void> result;
  while (result && !bytes.empty()) {
    const std::span<char> room = loader.room();
    const std::size_t count = std::min({room.size(), block, bytes.size()});
    std::copy_n(bytes.data(), count, room.data());
    bytes.remove_prefix(count);
    result = loader.took(count);
  }
  if (result)
    result =
        read_fails ? loader.fail(RunTimeError{errors::kCannotOpen, std::nullopt}) : loader.finish();
  Loaded out = seen(names, ledger, result, loader.line_number());
  if (result) out.digest = digest.hex();
  return out;
}

// Random ledgers as the file holds them: names with escapes, code page 866
// letters and none at all, text behind the fact, LF and CR LF line ends,
// and now and then a line that breaks a rule.
std::string random_ledger_text(std::mt19937& random) {
  static const char* const kNames[] = {"A",
                                       "B",
                                       "\x8E\x8E\x8E \\\"\x90\\\"",
                                       "back\\\\slash",
                                       "two\\nlines",
                                       "",
                                       "CR\r",
                                       "\xA0\xA1\xA2",
                                       "long name of a firm, 2026"};
  static const char* const kTails[] = {"", "", "", " note", "\r", "db_dan(\"X\",1,\"Y\")"};
  static const char* const kBad[] = {
      "",         " db_dan(\"A\",1,\"B\")",    "db_dan(\"A\",1,\"B\"",
      "db_dan(A", "db_dan(\"A\",99999,\"B\")", "\x1A"};
  const testing::RandomLedger made = testing::random_ledger(random, 2, 40);
  return testing::random_ledger_file(random, made, {kNames, kTails, kBad, 40, 0});
}

// Ledgers made to break the splitting: lines too long for the buffer by a
// byte or more, with and without their end, a line that only just fits,
// carriage returns alone, zero bytes, an error on the first and the last line.
std::vector<std::string> hostile_ledgers() {
  const std::string fact = "db_dan(\"A\",1,\"B\")\r\n";
  const std::string fits = "db_dan(\"" + std::string(kLineBufferSize - 17, 'x') + "\",1,\"B\")\n";
  std::string many;
  for (int i = 0; i < 300; ++i) many += "db_dan(\"F" + std::to_string(i % 37) + "\",1,\"G\")\n";
  return {
      "",
      fact,
      fact + fact + "db_dan(\"A\",1,\"B\")",
      fits + fact,
      fact + std::string(kLineBufferSize, 'x') + "\n" + fact,
      fact + std::string(kLineBufferSize + 1, 'x') + "\n" + fact,
      fact + std::string(kLineBufferSize + 100, 'y'),
      fact + std::string(kLineBufferSize, 'z'),
      std::string(kLineBufferSize + 100, '\0'),
      "db_dan(\"A\",1,\"B\")\rdb_dan(\"C\",2,\"D\")\r",
      fact + "db_dan(\"A\0\",1,\"B\")\n" + fact,
      "garbage\n" + many,
      many + "db_dan(\"F1\",1,\"G\"\n" + many,
      many + many + "db_dan(\"Z\",1,\"Y\"",
  };
}

std::vector<std::string> every_ledger() {
  std::vector<std::string> all = hostile_ledgers();
  const std::vector<std::string> corpus = testing::bytes_of_files_in(ZACHET_FACT_CORPUS);
  EXPECT_FALSE(corpus.empty());
  all.insert(all.end(), corpus.begin(), corpus.end());
  std::mt19937 random(27);
  for (int i = 0; i < 30; ++i) all.push_back(random_ledger_text(random));
  return all;
}

// Threads (0: the calling thread alone), part sizes, reads and the names a
// worker keeps: parts of a byte hold one line each, reads of a few bytes
// end parts mid-line, workers that keep two names start afresh often.
struct Split {
  std::size_t threads;
  std::size_t part_size;
  std::size_t block;
  std::size_t worker_names = kMostWorkerNames;
};
constexpr Split kSplits[] = {{2, 1, 3, 2}, {7, 64, 5}, {0, 1, 7}, {1, 1, kLoadReadBlock}};

TEST(ParallelLoad, GivesWhatOneThreadGives) {
  for (const std::string& bytes : every_ledger()) {
    const Loaded expected = on_one_thread(bytes);
    for (const Split& split : kSplits)
      ASSERT_EQ(on_threads(bytes, split.threads, split.part_size, split.block, split.worker_names),
                expected)
          << split.threads << " threads, parts of " << split.part_size << ", reads of "
          << split.block << ", on: " << bytes.substr(0, 200);
  }
}

TEST(ParallelLoad, AFailedReadComesAfterTheErrorsOfTheLinesBeforeIt) {
  for (const std::string& bytes : every_ledger()) {
    // The read after a part of the file fails: its lines read whole load,
    // and an error among them wins.
    const std::string_view before = std::string_view(bytes).substr(0, bytes.size() * 2 / 3);
    const Loaded expected = on_one_thread(before, true);
    for (const Split& split : std::span(kSplits).first(3))
      ASSERT_EQ(
          on_threads(before, split.threads, split.part_size, split.block, split.worker_names, true),
          expected)
          << split.threads << " threads, parts of " << split.part_size
          << ", on: " << before.substr(0, 200);
  }
}

// The file as the commands load it: on one thread and on three, the same
// ledger, error and line.
class ParallelFileLoad : public ::testing::Test {
 protected:
  Loaded load(std::size_t threads, files::SystemCalls& calls, const char* path = "db.txt",
              LoadDigest digest = LoadDigest::taken) {
    files::FileLayer files(calls, nullptr);
    FirmNames names;
    DebtLedger ledger;
    std::size_t line = 0;
    Result<void> result;
    try {
      digest_ = load_fact_file(files, names, ledger, path, &line, threads, digest).digest;
    } catch (const RunTimeError& error) {
      result = Failure<RunTimeError>{error};
    }
    return seen(names, ledger, result, line);
  }
  Loaded load(std::size_t threads) { return load(threads, calls_); }

  testing::ScratchDir dir_;
  files::PosixSystemCalls calls_;
  files::FileDigest digest_;  // of the last load that loaded, as the journal keeps it
};

// More than a part, so that the file is read on several threads.
std::string ledger_of_parts(std::string_view bad_line) {
  std::string text;
  // Long names: fewer lines to parse for the bytes.
  const std::string filler(300, 'x');
  for (int i = 0; text.size() < kLoadPartSize * 5 / 4; ++i) {
    text += "db_dan(\"\xE4\xA8\xE0\xAC\xA0 " + std::to_string(i % 500) + filler + "\"," +
            std::to_string(i % 30000) + ",\"\\\"" + std::to_string(i % 77) + "\\\"" + filler +
            "\")\r\n";
    if (i == 1800) text += bad_line;
  }
  return text;
}

TEST_F(ParallelFileLoad, GivesWhatOneThreadGives) {
  for (const std::string_view bad : {"", "db_dan(\"A\",1,\"B\"\r\n"}) {
    const std::string text = ledger_of_parts(bad);
    testing::ScratchDir::write_file("db.txt", text);
    const Loaded one = load(1);
    EXPECT_EQ(one.error_line, bad.empty() ? 0u : 1802u);  // in the second part
    EXPECT_EQ(load(3), one) << bad;
    if (!bad.empty()) continue;
    // Taken on the workers, part by part.
    files::Sha256 expected;
    expected.add(text);
    EXPECT_EQ(digest_, (files::FileDigest{text.size(), expected.hex()}));
    // A load no save follows loads the same, without the digest.
    for (const std::size_t threads : {1, 3}) {
      EXPECT_EQ(load(threads, calls_, "db.txt", LoadDigest::skipped), one) << threads;
      EXPECT_EQ(digest_, files::FileDigest{}) << threads;
    }
  }
  EXPECT_EQ(load(3, calls_, "/dev/zero").error, errors::kLineTooLong);  // an endless line
}

TEST_F(ParallelFileLoad, AFailedReadLosesToAnEarlierBadLine) {
  testing::ScratchDir::write_file("db.txt", "bad\n" + ledger_of_parts(""));
  testing::FaultSystemCalls calls;
  calls.add_fault({"read", 18, EIO});  // past the first part
  const Loaded bad_first = load(3, calls);
  EXPECT_EQ(bad_first.error, errors::kNotAFact);
  EXPECT_EQ(bad_first.error_line, 1u);
  testing::ScratchDir::write_file("db.txt", ledger_of_parts(""));
  testing::FaultSystemCalls again;
  again.add_fault({"read", 18, EIO});
  EXPECT_EQ(load(3, again).error, errors::kCannotOpen);
}

}  // namespace
}  // namespace zachet::ledger
