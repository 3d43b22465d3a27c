// The firms table, the CSV export and the CSV import on the flat ledger of
// 1,000,000 debts among 50,000 firms that fact_file_bench loads and saves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "files/file_layer.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "peak_memory.h"
#include "sheets/csv_export.h"
#include "sheets/csv_import.h"
#include "sheets/firms_table.h"

namespace zachet::bench {
namespace {

namespace fs = std::filesystem;

struct FlatLedger {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  std::string csv;
  FlatLedger() {
    (void)ledger::load_fact_bytes(
        LedgerGenerator::file_bytes(LedgerGenerator(42).random(50'000, 1'000'000)), names, ledger);
    csv = sheets::csv_text(names, ledger, {});
  }
};

const FlatLedger& flat() {
  static const FlatLedger ledger;
  return ledger;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(flat().csv.size()));
  state.counters["csv_MB"] = static_cast<double>(flat().csv.size()) / 1e6;
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

// A scratch file removed when it goes.
class ScratchFile {
 public:
  ScratchFile()
      : path_(fs::temp_directory_path() / ("zachet-bench-" + std::to_string(::getpid()))) {}
  ~ScratchFile() { fs::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_FirmsTableByNetFlat(benchmark::State& state) {
  flat();  // made before the clock starts
  for (auto _ : state)
    benchmark::DoNotOptimize(
        sheets::firms_table(flat().names, flat().ledger, sheets::FirmOrder::net));
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}
BENCHMARK(BM_FirmsTableByNetFlat)->Unit(benchmark::kMillisecond);

void BM_ExportFlat(benchmark::State& state) {
  flat();  // made before the clock starts
  for (auto _ : state) benchmark::DoNotOptimize(sheets::csv_text(flat().names, flat().ledger, {}));
  report(state);
}
BENCHMARK(BM_ExportFlat)->Unit(benchmark::kMillisecond);

void BM_ExportFlatToFile(benchmark::State& state) {
  flat();  // made before the clock starts
  const ScratchFile file;
  for (auto _ : state) {
    std::FILE* out = std::fopen(file.path().c_str(), "wb");
    if (!sheets::write_csv(out, flat().names, flat().ledger, {}).ok()) state.SkipWithError("write");
    std::fclose(out);
  }
  report(state);
}
BENCHMARK(BM_ExportFlatToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportFlat(benchmark::State& state) {
  flat();  // made before the clock starts
  for (auto _ : state) {
    sheets::CsvImport imported = sheets::import_csv(flat().csv, sheets::Separator::comma);
    if (imported.ledger.size() != 1'000'000) state.SkipWithError("not every debt");
    state.PauseTiming();
    { [[maybe_unused]] auto drop = std::move(imported); }
    state.ResumeTiming();
  }
  report(state);
}
BENCHMARK(BM_ImportFlat)->Unit(benchmark::kMillisecond);

void BM_ImportFlatFromFile(benchmark::State& state) {
  flat();  // made before the clock starts
  const ScratchFile file;
  std::ofstream(file.path(), std::ios::binary) << flat().csv;
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  for (auto _ : state) {
    sheets::CsvImport imported =
        sheets::import_csv_file(files, file.path().c_str(), sheets::SheetReading{});
    if (imported.ledger.size() != 1'000'000) state.SkipWithError("not every debt");
    state.PauseTiming();
    { [[maybe_unused]] auto drop = std::move(imported); }
    state.ResumeTiming();
  }
  report(state);
}
BENCHMARK(BM_ImportFlatFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
