// Drawing the whole trade-credit ledger of 200 firms and 1,000 debts, the
// largest picture `graph` draws by default: the DOT text alone, and the SVG
// (Graphviz's layout and rendering), plain and coloured by its clearing.
#include <benchmark/benchmark.h>

#include <string>

#include "clearing/clearing.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "pictures/debt_picture.h"
#include "pictures/graphviz_drawing.h"

namespace zachet::bench {
namespace {

void BM_DrawTradeCredit(benchmark::State& state) {
  const auto format = static_cast<pictures::PictureFormat>(state.range(0));
  const bool cleared = state.range(1) != 0;
  const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).trade_credit(200, 1000));
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!load_fact_bytes(file, names, ledger).ok()) state.SkipWithError("bad ledger");
  const clearing::Clearing clearing = clearing::clear_debts(names, ledger);
  pictures::PictureRequest request;
  if (cleared) request.cancelled = &clearing.cancelled;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const pictures::Picture picture = pictures::make_picture(names, ledger, request);
    const auto drawn = pictures::draw_picture(names, picture, format);
    if (!drawn) state.SkipWithError(drawn.error().c_str());
    bytes = drawn ? drawn->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["output_kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_DrawTradeCredit)
    ->ArgNames({"format", "cleared"})  // format: 0 DOT, 1 SVG
    ->Args({static_cast<int>(pictures::PictureFormat::dot), 0})
    ->Args({static_cast<int>(pictures::PictureFormat::svg), 0})
    ->Args({static_cast<int>(pictures::PictureFormat::svg), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
