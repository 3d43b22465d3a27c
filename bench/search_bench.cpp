// The chain search on ledgers of known shapes. Each run loads the ledger
// from its file bytes, searches, and reports chains and names per second,
// the chain table's bytes per chain, and the process's peak memory. The
// argument is the number of threads: 1, and every core.
#include <benchmark/benchmark.h>

#include <span>

#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "offset/chain_search.h"
#include "peak_memory.h"
#include "thread_rows.h"

namespace zachet::bench {
namespace {

// Reads the argument that one_and_all_threads registers through Arg, so a benchmark that calls
// this must be registered with Apply(one_and_all_threads). The walk benchmarks have no argument
// and don't reach it.
std::size_t threads_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// Takes the totals of a single iteration. The library multiplies an iteration-invariant rate by
// the number of iterations before dividing by the time: 1000 chains over 3 iterations in 1.5 s
// give 2000 chains/s. Passing a sum over all iterations would count them twice.
void report_totals(benchmark::State& state, const offset::SearchTotals& totals) {
  state.counters["chains"] = static_cast<double>(totals.chains);
  state.counters["chains/s"] = benchmark::Counter(static_cast<double>(totals.chains),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["names/s"] = benchmark::Counter(static_cast<double>(totals.names),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Every iteration starts from a new ledger and an empty chain table, because the table keeps the
// chains it is given. Loading and counting happen with the clock stopped, so every PauseTiming
// here needs its ResumeTiming before the body ends.
void run_search(benchmark::State& state, const std::string& file, const std::string& start) {
  std::size_t chain_count = 0;
  double names_total = 0;
  double table_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    if (!ledger::load_fact_bytes(file, names, ledger).ok()) state.SkipWithError("bad ledger");
    offset::ChainTable chains;
    // A start name that the ledger lacks becomes a value-initialized FirmId, so the name passed in
    // must be spelled in the same bytes as in the file.
    const ledger::FirmId first = names.find(start).value_or(ledger::FirmId{});
    state.ResumeTiming();
    // The limit of 1000 is the same in run_walk and run_count, so the rates of the three ways can
    // be compared on one ledger.
    offset::find_chains(ledger, names.size(), first, 1000, chains, {}, threads_of(state));
    state.PauseTiming();
    chain_count = chains.size();
    // Set back to zero on each iteration because the listing below adds to it. Without this, three
    // iterations would leave three times the names, and the rate would multiply them by three
    // again.
    names_total = 0;
    chains.list_chains([&](offset::ChainId c, ledger::amount) {
      names_total += static_cast<double>(chains.length(c));
      return true;
    });
    // Read here because the table goes at the end of the loop body, while the counters are set
    // after the loop.
    table_bytes = static_cast<double>(chains.memory_bytes());
    state.ResumeTiming();
  }
  state.counters["chains"] = static_cast<double>(chain_count);
  state.counters["chains/s"] = benchmark::Counter(static_cast<double>(chain_count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["names/s"] =
      benchmark::Counter(names_total, benchmark::Counter::kIsIterationInvariantRate);
  // A search that finds no chain reports 0 instead of dividing by zero. With 20 chains in 640
  // bytes the counter shows 32.
  state.counters["bytes/chain"] = chain_count ? table_bytes / static_cast<double>(chain_count) : 0;
  // In millions of bytes, not 1,048,576s. Unlike the rates, the peak takes in the loading too.
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

// The walk of `list`, which keeps no chain and runs on one thread:
// chains per second.
void run_walk(benchmark::State& state, const std::string& file, const std::string& start) {
  // Loaded once before the loop, so no pausing is needed and the loading stays out of the time.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(file, names, ledger).ok()) state.SkipWithError("bad ledger");
  const ledger::FirmId first = names.find(start).value_or(ledger::FirmId{});
  offset::SearchTotals totals;
  // Each pass overwrites the totals, so what is reported belongs to the last one, as a
  // per-iteration rate requires.
  for (auto _ : state)
    totals = offset::for_each_chain_in_listing_order(
        ledger, names.size(), first, 1000,
        [](std::span<const ledger::FirmId>, ledger::amount) { return true; });
  report_totals(state, totals);
}

// The count of `count`, on the argument's threads.
void run_count(benchmark::State& state, const std::string& file, const std::string& start) {
  // Set up as in run_walk, with one load for all iterations. The difference is the thread count,
  // which makes the benchmark's argument necessary.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(file, names, ledger).ok()) state.SkipWithError("bad ledger");
  const ledger::FirmId first = names.find(start).value_or(ledger::FirmId{});
  offset::SearchTotals totals;
  for (auto _ : state)
    totals = offset::count_chains(ledger, names.size(), first, 1000, threads_of(state));
  report_totals(state, totals);
}

void BM_Layered(benchmark::State& state) {
  // Static, because the library may call this function several times, once per thread count at
  // least. The ledger is then generated once, before any timing, and every thread count searches
  // the same bytes.
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_search(state, file, "START");
}
// Three iterations are fixed here, so the library doesn't pick the count from the measured time,
// which leaves out the paused loading.
BENCHMARK(BM_Layered)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayeredDoubled(benchmark::State& state) {
  // Differs from BM_Layered in the last argument alone, so the two results can be set side by
  // side.
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8, 2));
  run_search(state, file, "START");
}
BENCHMARK(BM_LayeredDoubled)
    ->Apply(one_and_all_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Random(benchmark::State& state) {
  // Sixty firms, 150 debts and 4 sinks from seed 7. BM_RandomWalk and BM_RandomCount repeat these
  // numbers to get the same ledger, so change all three together. The list is kept beside the file
  // bytes because the start firm is the debtor of its last debt.
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.back().debtor);
}
BENCHMARK(BM_Random)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same shape with names as firms write them: quotes, escapes, Latin
// and Cyrillic, 8 to 30 bytes.
void BM_RandomRealNames(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7, FirmNaming::real).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.back().debtor);
}
BENCHMARK(BM_RandomRealNames)
    ->Apply(one_and_all_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LayeredWalk(benchmark::State& state) {
  // The same generator arguments as in BM_Layered, so this shows the walk against the search that
  // fills a table.
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_walk(state, file, "START");
}
// Registered without a thread argument, since run_walk doesn't ask for one.
BENCHMARK(BM_LayeredWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomWalk(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_walk(state, file, debts.back().debtor);
}
BENCHMARK(BM_RandomWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayeredCount(benchmark::State& state) {
  // The same ledger again, counted without a chain table of the benchmark's own.
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_count(state, file, "START");
}
BENCHMARK(BM_LayeredCount)
    ->Apply(one_and_all_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_RandomCount(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_count(state, file, debts.back().debtor);
}
BENCHMARK(BM_RandomCount)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Path(benchmark::State& state) {
  // The start is the first debt's debtor here and in the star shapes, where the random ones take
  // the last. write_ledger picks its start name the same way.
  static const auto debts = LedgerGenerator(1).path(100'000);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.front().debtor);
}
// No fixed number of iterations, so the library repeats the search until its time is long enough
// to measure.
BENCHMARK(BM_Path)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond);

void BM_Star(benchmark::State& state) {
  // One debtor with a million creditors.
  static const auto debts = LedgerGenerator(1).star(1'000'000);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.front().debtor);
}
BENCHMARK(BM_Star)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond);

void BM_StarRealNames(benchmark::State& state) {
  static const auto debts = LedgerGenerator(1, FirmNaming::real).star(1'000'000);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.front().debtor);
}
BENCHMARK(BM_StarRealNames)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
