// The dialogue as a user meets it: from the Enter that ends the amount to
// the first chain on the screen (the ledger's load, the search and the first
// chain drawn), on the headless terminal of the tests. The argument is the
// number of threads the search runs on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/program_run.h"
#include "dialogue/dialogue.h"
#include "files/system_calls.h"
#include "ledger_generator.h"
#include "peak_memory.h"
#include "support/headless_terminal.h"
#include "support/scratch_dir.h"
#include "thread_rows.h"

namespace zachet::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The scripted keys, with the time the last of them was taken and the time
// of the next key wait: the first chain's screen.
class TimedTerminal : public testing::HeadlessTerminal {
 public:
  explicit TimedTerminal(std::size_t keys) : keys_left_(keys) {}
  bool wait_key(console::Key& key) override {
    if (keys_left_ == 0 && !first_wait_) first_wait_ = Clock::now();
    const bool got = HeadlessTerminal::wait_key(key);
    if (got && keys_left_ > 0 && --keys_left_ == 0) last_key_ = Clock::now();
    return got;  // once the keys are used up: the break key, which ends the run
  }
  double seconds() const {
    return first_wait_ ? std::chrono::duration<double>(*first_wait_ - last_key_).count() : 0;
  }

 private:
  std::size_t keys_left_;
  Clock::time_point last_key_;
  std::optional<Clock::time_point> first_wait_;
};

void run_dialogue(benchmark::State& state, const std::string& ledger, const std::string& debtor) {
  const testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", ledger);
  const std::string keys = debtor + "\r1000\r";
  const auto threads = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    TimedTerminal terminal(keys.size());
    terminal.type(keys);
    files::PosixSystemCalls calls;
    program::MemoryReserve reserve;
    if (!reserve.acquire()) state.SkipWithError("no memory");
    app::run_program(
        terminal, calls, reserve, [&](console::Console& console, files::FileLayer& files) {
          return dialogue::Dialogue(console, files, offset::ChainTable::kNoBound, threads)
              .run_dialogue();
        });
    if (terminal.seconds() == 0) state.SkipWithError("no chain was shown");
    state.SetIterationTime(terminal.seconds());
  }
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

void BM_LayeredFirstChain(benchmark::State& state) {
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_dialogue(state, file, "START");
}

void BM_RandomFirstChain(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_dialogue(state, file, debts.back().debtor);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const std::int64_t all = all_threads();
  for (const std::int64_t threads :
       {std::int64_t{1}, std::int64_t{2}, std::int64_t{4}, std::int64_t{8}})
    if (threads < all) b->Arg(threads);
  b->Arg(all);
}

BENCHMARK(BM_LayeredFirstChain)
    ->ArgName("threads")
    ->Apply(thread_counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RandomFirstChain)
    ->ArgName("threads")
    ->Apply(thread_counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
