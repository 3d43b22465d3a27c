// `zachet list` in the process: the ledger loaded from its file, every chain
// found and written to /dev/null through the checked output, in bytes of
// listing per second. The argument is the number of threads: 1, and every
// core.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "cli/list_command.h"
#include "cli/listing_lines.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "offset/chain_search.h"
#include "thread_rows.h"

namespace zachet::bench {
namespace {

namespace fs = std::filesystem;

// The listing's length, made once without writing it.
double listing_bytes(const std::string& file, const std::string& start) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(file, names, ledger).ok()) return 0;
  const std::optional<ledger::FirmId> found = names.find(start);
  if (!found) return 0;
  const ledger::FirmId first = *found;
  cli::ListingLines lines(names);
  double bytes = 0;
  offset::for_each_chain_in_listing_order(
      ledger, names.size(), first, 1000,
      [&](std::span<const ledger::FirmId> path, ledger::amount sum) {
        bytes += static_cast<double>(lines.next(path, sum).size());
        return true;
      });
  return bytes;
}

void run_listing(benchmark::State& state, const std::string& file, const std::string& start) {
  std::string pattern = (fs::temp_directory_path() / "zachet-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::string path = (folder / "db.txt").string();
  std::ofstream(path, std::ios::binary) << file;
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  for (auto _ : state) {
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (cli::run_batch_listing(cli::BatchOutput::list, start, 1000, files, out, stderr,
                               path.c_str(), static_cast<std::size_t>(state.range(0))) != 0)
      state.SkipWithError("the listing failed");
  }
  fs::remove_all(folder);
  const double bytes = listing_bytes(file, start);
  state.counters["MB"] = bytes / 1e6;
  state.counters["bytes/s"] =
      benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ListLayered(benchmark::State& state) {
  static const std::string file = LedgerGenerator::file_bytes(LedgerGenerator(1).layered(8, 8));
  run_listing(state, file, "START");
}
BENCHMARK(BM_ListLayered)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond)->Iterations(5);

// Long chains that share most of their names with the one before.
void BM_ListRandom(benchmark::State& state) {
  static const auto debts = LedgerGenerator(7).random(60, 150, 4);
  static const std::string file = LedgerGenerator::file_bytes(debts);
  run_listing(state, file, debts.back().debtor);
}
BENCHMARK(BM_ListRandom)->Apply(one_and_all_threads)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
