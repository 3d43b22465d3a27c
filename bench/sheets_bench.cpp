// The firms table, the CSV export and the CSV import on the flat ledger of
// 1,000,000 debts among 50,000 firms that fact_file_bench loads and saves.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "peak_memory.h"
#include "sheets/csv_export.h"
#include "sheets/csv_import.h"
#include "sheets/firms_table.h"
#include "text/cp866.h"

namespace zachet::bench {
namespace {

namespace fs = std::filesystem;

struct FlatLedger {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  std::string csv;
  // The order matters: the CSV text is made from the names and debts that the load has just filled
  // in. The import benchmarks read that text back with a comma as separator and expect all
  // 1,000,000 debts.
  FlatLedger() {
    (void)ledger::load_fact_bytes(
        LedgerGenerator::file_bytes(LedgerGenerator(42).random(50'000, 1'000'000)), names, ledger);
    csv = sheets::csv_text(names, ledger, {});
  }
};

// Built on the first call and shared by the benchmarks after that, so the first caller pays for
// generating, loading and exporting. That is why they call it once before their loops. The const
// reference keeps one benchmark from changing what the next one measures.
const FlatLedger& flat() {
  static const FlatLedger ledger;
  return ledger;
}

// SetBytesProcessed wants the total over all iterations, unlike a per-iteration counter: 5
// iterations over a text of 30,000,000 bytes give 150,000,000. Export and import both use the size
// of the same text, so their speeds compare directly.
void report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(flat().csv.size()));
  state.counters["csv_MB"] = static_cast<double>(flat().csv.size()) / 1e6;
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

// A scratch file removed when it goes.
class ScratchFile {
 public:
  // Picks a name and creates nothing. The process id keeps two runs at the same time apart, but
  // within one process every ScratchFile has the same path, so two must not be alive together.
  ScratchFile()
      : path_(fs::temp_directory_path() / ("zachet-bench-" + std::to_string(::getpid()))) {}
  // Removing a file that was never created is no error.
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
  // Set here and not through report(), since no CSV text is handled and a byte rate would mean
  // nothing.
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}
BENCHMARK(BM_FirmsTableByNetFlat)->Unit(benchmark::kMillisecond);

// 100,000 firms named as clerks name them (ЗАО "Север-19340", in either
// letter case), each owing the next: sorted by name through a key per name
// (the program's way), and through ICU's comparison of each pair, to show
// what the keys save.
struct NamedFirms {
  ledger::FirmNames names;
  std::vector<sheets::FirmTotals> firms;
  NamedFirms() {
    // The kinds and words use only letters that CP866 has, which the dereference of the converted
    // name below relies on.
    const char* const kinds[] = {"\u0417\u0410\u041E", "\u041E\u041E\u041E", "\u0418\u041F"};
    const char* const words[] = {"\u0421\u0435\u0432\u0435\u0440", "\u044E\u0433",
                                 "\u0401\u043B\u043A\u0430", "\u0412\u0415\u0413\u0410"};
    ledger::DebtLedger ledger;
    // A fixed seed gives the same firms on every run.
    std::mt19937 random(42);
    ledger::FirmId before{};
    for (int i = 0; i < 100'000; ++i) {
      // Draws of 6, 8 and 119340 give kind 0, word 0 and number 19340, the name in the comment
      // above. There are 3 * 4 * 100,000 = 1,200,000 possible names, so one can come up twice.
      const std::string name = std::string(kinds[random() % 3]) + " \"" + words[random() % 4] +
                               "-" + std::to_string(random() % 100'000) + "\"";
      const ledger::FirmId firm = names.intern(*text::cp866_from_utf8(name));
      // The first firm has nobody before it, so 100,000 rounds make 99,999 debts of 1.
      if (i > 0) ledger.append_debt({before, 1, firm});
      before = firm;
    }
    // The ledger is needed just for these totals and goes with the constructor. The names stay,
    // because the totals name their firms by id.
    firms = sheets::firm_totals(names, ledger);
  }
};

const NamedFirms& named() {
  static const NamedFirms firms;
  return firms;
}

void BM_FirmsSortedByName(benchmark::State& state) {
  named();  // made before the clock starts
  for (auto _ : state) {
    // A fresh copy for every iteration, because the sort works in place and would otherwise get
    // sorted input from the second round on. The pairwise benchmark pays for the same copy, so the
    // difference between them is the sorting.
    std::vector<sheets::FirmTotals> firms = named().firms;
    sheets::sort_firms(firms, named().names, sheets::FirmOrder::name);
    benchmark::DoNotOptimize(firms.data());
  }
}
BENCHMARK(BM_FirmsSortedByName)->Unit(benchmark::kMillisecond);

void BM_FirmsSortedByNamePairwise(benchmark::State& state) {
  named();
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("ru", &status);
  // Runs of digits compare by their value, so a name ending in 9 comes before one ending in 10.
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  // Converted before the clock starts, so the loop times comparisons and not decoding. The texts
  // are found by firm index, hence the size is that of the names and not of the list of firms.
  std::vector<std::u16string> texts(named().names.size());
  for (const sheets::FirmTotals& f : named().firms)
    for (const char c : named().names.text(f.firm))
      texts[f.firm.index] +=
          static_cast<char16_t>(text::kCp866Glyphs[static_cast<unsigned char>(c)]);
  for (auto _ : state) {
    std::vector<sheets::FirmTotals> firms = named().firms;
    // Equal names keep their order. The comparison is true for UCOL_LESS alone, so it is false for
    // equal names, as the sort's strict ordering demands.
    std::stable_sort(firms.begin(), firms.end(), [&](const auto& a, const auto& b) {
      const std::u16string& x = texts[a.firm.index];
      const std::u16string& y = texts[b.firm.index];
      return ucol_strcoll(collator, x.data(), static_cast<std::int32_t>(x.size()), y.data(),
                          static_cast<std::int32_t>(y.size())) == UCOL_LESS;
    });
    benchmark::DoNotOptimize(firms.data());
  }
  // Closed after the loop, since every comparison uses the collator.
  ucol_close(collator);
}
BENCHMARK(BM_FirmsSortedByNamePairwise)->Unit(benchmark::kMillisecond);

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
    // Mode "wb" empties the file, so each iteration writes the whole export anew. Closing it is
    // timed as well, which counts the bytes still in the stream's buffer.
    std::FILE* out = std::fopen(file.path().c_str(), "wb");
    if (!sheets::write_csv(out, flat().names, flat().ledger, {}).ok()) state.SkipWithError("write");
    std::fclose(out);
  }
  report(state);
}
// Timed by the clock, because waiting for the disk takes no processor time and would not show
// otherwise.
BENCHMARK(BM_ExportFlatToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportFlat(benchmark::State& state) {
  flat();  // made before the clock starts
  for (auto _ : state) {
    sheets::CsvImport imported = sheets::import_csv(flat().csv, sheets::Separator::comma);
    // An import that stopped early would look fast, so a wrong number of debts fails the
    // benchmark.
    if (imported.ledger.size() != 1'000'000) state.SkipWithError("not every debt");
    state.PauseTiming();
    { [[maybe_unused]] auto drop = std::move(imported); }
    // By now the import has been moved into the inner block and freed there with the clock
    // stopped, so freeing a million debts is not part of the import's time.
    state.ResumeTiming();
  }
  report(state);
}
BENCHMARK(BM_ImportFlat)->Unit(benchmark::kMillisecond);

void BM_ImportFlatFromFile(benchmark::State& state) {
  flat();  // made before the clock starts
  const ScratchFile file;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the first import opens the file.
  std::ofstream(file.path(), std::ios::binary) << flat().csv;
  // Declared before the file layer that is built on it, so it is destroyed after it.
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
