// Clearing trade-credit ledgers end to end: loading the file's bytes, the
// components, the flows, the self-check and the report with every name in
// UTF-8. Beside each time: the largest component, the share cancelled, the
// report's size and the process's peak memory.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "clearing/clearing.h"
#include "clearing/clearing_check.h"
#include "clearing/clearing_report.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "peak_memory.h"
#include "text/cp866.h"

namespace zachet::bench {
namespace {

// Generates the file for one pair of sizes on first use and returns the kept bytes afterwards, so
// repeated calls of the benchmark function reuse one ledger. The seed is fixed at 1, and map
// entries do not move when others are added, so the returned reference stays valid.
const std::string& trade_credit_file(int firms, int debts) {
  static std::map<std::pair<int, int>, std::string> files;
  auto& bytes = files[{firms, debts}];
  if (bytes.empty())
    bytes = LedgerGenerator::file_bytes(LedgerGenerator(1).trade_credit(firms, debts));
  return bytes;
}

void BM_ClearTradeCredit(benchmark::State& state) {
  const auto firms = static_cast<int>(state.range(0));
  const auto debts = static_cast<int>(state.range(1));
  const std::string& file = trade_credit_file(firms, debts);
  // Declared outside the loop because the counters below read the result of the last iteration;
  // names and ledger are built anew in each one.
  clearing::Clearing clearing;
  std::size_t report_bytes = 0;
  for (auto _ : state) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    if (!ledger::load_fact_bytes(file, names, ledger).ok()) state.SkipWithError("bad ledger");
    clearing = clearing::clear_debts(names, ledger);
    const clearing::ClearingCheck check = clearing::check_clearing(names, ledger, clearing);
    if (!check.passed(clearing)) state.SkipWithError("the self-check failed");
    // Reset in each iteration, so the counter shows the size of one report and not the sum over
    // iterations.
    report_bytes = 0;
    // The callback only adds up lengths, so the time covers the conversion to UTF-8 but no output.
    clearing::write_changed_debts(names, ledger, clearing, text::utf8_from_cp866,
                                  [&](std::string_view text) { report_bytes += text.size(); });
    report_bytes += clearing::clearing_summary(clearing, check,
                                               clearing::net_internal_debt(names, ledger, clearing))
                        .size();
    benchmark::DoNotOptimize(report_bytes);
  }
  state.counters["largest_firms"] = static_cast<double>(clearing.largest_component_firms);
  state.counters["largest_debts"] = static_cast<double>(clearing.largest_component_debts);
  state.counters["components"] = static_cast<double>(clearing.components);
  state.counters["cancelled_%"] = 100.0 * static_cast<double>(clearing.total_cancelled) /
                                  static_cast<double>(clearing.total_debt);
  state.counters["report_MB"] = static_cast<double>(report_bytes) / 1e6;
  // The peak belongs to the whole process and never falls, so a row also carries the peak of rows
  // run before it, which is why the smaller size is registered first.
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}
BENCHMARK(BM_ClearTradeCredit)
    ->ArgNames({"firms", "debts"})
    ->Args({10'000, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same ten debts per firm at ten times the size, with the iteration count fixed at two instead
// of chosen by the library.
BENCHMARK(BM_ClearTradeCredit)
    ->ArgNames({"firms", "debts"})
    ->Args({100'000, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
