// The chain search on ledgers of known shapes. Each run loads the ledger
// from its file bytes, searches, and reports chains and names per second,
// the chain table's bytes per chain, and the process's peak memory.
#include <benchmark/benchmark.h>

#include <span>

#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "offset/chain_search.h"
#include "peak_memory.h"

namespace zachet::bench {
namespace {

void run_search(benchmark::State& state, const std::string& file, const std::string& start) {
  std::size_t chain_count = 0;
  double names_total = 0;
  double table_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    if (ledger::load_fact_bytes(file, names, ledger) != 0) state.SkipWithError("bad ledger");
    offset::ChainTable chains;
    ledger::FirmId first;
    names.find(start, first);
    state.ResumeTiming();
    offset::find_chains(ledger, names.size(), first, 1000, chains, {});
    state.PauseTiming();
    chain_count = chains.size();
    names_total = 0;
    chains.list_chains([&](offset::ChainId c, ledger::amount) {
      names_total += static_cast<double>(chains.length(c));
      return true;
    });
    table_bytes = static_cast<double>(chains.memory_bytes());
    state.ResumeTiming();
  }
  state.counters["chains"] = static_cast<double>(chain_count);
  state.counters["chains/s"] = benchmark::Counter(static_cast<double>(chain_count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["names/s"] =
      benchmark::Counter(names_total, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/chain"] = chain_count ? table_bytes / static_cast<double>(chain_count) : 0;
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

// The walk of --list and --count, which keeps no chain: chains per second.
void run_walk(benchmark::State& state, const std::string& file, const std::string& start) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (ledger::load_fact_bytes(file, names, ledger) != 0) state.SkipWithError("bad ledger");
  ledger::FirmId first;
  names.find(start, first);
  offset::SearchTotals totals;
  for (auto _ : state)
    totals = offset::for_each_chain_in_listing_order(
        ledger, names.size(), first, 1000,
        [](std::span<const ledger::FirmId>, ledger::amount) { return true; });
  state.counters["chains"] = static_cast<double>(totals.chains);
  state.counters["chains/s"] = benchmark::Counter(static_cast<double>(totals.chains),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["names/s"] = benchmark::Counter(static_cast<double>(totals.names),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Layered(benchmark::State& state) {
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_search(state, file, "START");
}
BENCHMARK(BM_Layered)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayeredDoubled(benchmark::State& state) {
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8, 2));
  run_search(state, file, "START");
}
BENCHMARK(BM_LayeredDoubled)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Random(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.back().debtor);
}
BENCHMARK(BM_Random)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayeredWalk(benchmark::State& state) {
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_walk(state, file, "START");
}
BENCHMARK(BM_LayeredWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomWalk(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_walk(state, file, debts.back().debtor);
}
BENCHMARK(BM_RandomWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Path(benchmark::State& state) {
  static const auto debts = LedgerGenerator(1).path(100'000);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.front().debtor);
}
BENCHMARK(BM_Path)->Unit(benchmark::kMillisecond);

void BM_Star(benchmark::State& state) {
  static const auto debts = LedgerGenerator(1).star(1'000'000);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_search(state, file, debts.front().debtor);
}
BENCHMARK(BM_Star)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
