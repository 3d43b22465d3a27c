// Loading, checking, saving and posting on a flat ledger of 1,000,000 debts
// among 50,000 firms (about 50 MB), through the real file layer; loading
// also with names shaped like real ones, flat and as a star of 1,000,000
// creditors.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cli/check_command.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "ledger_generator.h"
#include "offset/chain_search.h"
#include "offset/offset_posting.h"
#include "peak_memory.h"

namespace zachet::bench {
namespace {

namespace fs = std::filesystem;

const std::string& flat_file() {
  static const std::string bytes =
      LedgerGenerator::file_bytes(LedgerGenerator(42).random(50'000, 1'000'000));
  return bytes;
}

const std::string& flat_real_names_file() {
  static const std::string bytes = LedgerGenerator::file_bytes(
      LedgerGenerator(42, FirmNaming::real).with_hubs(50'000, 1'000'000));
  return bytes;
}

const std::string& star_real_names_file() {
  static const std::string bytes =
      LedgerGenerator::file_bytes(LedgerGenerator(1, FirmNaming::real).star(1'000'000));
  return bytes;
}

// A scratch folder holding db.txt, the current directory while it lives.
class LedgerFolder {
 public:
  explicit LedgerFolder(const std::string& bytes = flat_file()) : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "zachet-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    fs::current_path(path_);
    std::ofstream(ledger::kFactFileName, std::ios::binary) << bytes;
  }
  ~LedgerFolder() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }

 private:
  fs::path previous_;
  fs::path path_;
};

void report(benchmark::State& state, const std::string& bytes = flat_file()) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}

void load_repeatedly(benchmark::State& state, const std::string& bytes) {
  LedgerFolder folder(bytes);
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  for (auto _ : state) {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, names, ledger);
    benchmark::DoNotOptimize(ledger.size());
    state.PauseTiming();
    { [[maybe_unused]] auto drop = std::move(ledger); }
    state.ResumeTiming();
  }
  report(state, bytes);
}

void BM_LoadFlat(benchmark::State& state) {
  load_repeatedly(state, flat_file());
}
BENCHMARK(BM_LoadFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

// A third of the names quoted, so a third of the lines hold escapes.
void BM_LoadFlatRealNames(benchmark::State& state) {
  load_repeatedly(state, flat_real_names_file());
}
BENCHMARK(BM_LoadFlatRealNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000,001 names, each but the debtor's met once: every lookup is a new name.
void BM_LoadStarRealNames(benchmark::State& state) {
  load_repeatedly(state, star_real_names_file());
}
BENCHMARK(BM_LoadStarRealNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// One parse over every line of the real-names flat ledger, its names as
// they are (a third quoted, so written with escapes) or with every quote
// made an apostrophe: what the escapes cost the parse.
void parse_every_line(benchmark::State& state, bool with_escapes) {
  std::string bytes = flat_real_names_file();
  if (!with_escapes) {
    std::string plain;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
        plain.push_back('\'');
        ++i;
      } else {
        plain.push_back(bytes[i]);
      }
    }
    bytes = std::move(plain);
  }
  ledger::ParsedFact fact;
  for (auto _ : state) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      if (!ledger::parse_fact_line(rest.substr(0, end - 1), fact).ok())
        state.SkipWithError("a line does not parse");
      benchmark::DoNotOptimize(fact.creditor.data());
      rest.remove_prefix(end + 1);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_ParseRealNamesWithEscapes(benchmark::State& state) {
  parse_every_line(state, true);
}
BENCHMARK(BM_ParseRealNamesWithEscapes)->Unit(benchmark::kMillisecond);

void BM_ParseRealNamesWithoutEscapes(benchmark::State& state) {
  parse_every_line(state, false);
}
BENCHMARK(BM_ParseRealNamesWithoutEscapes)->Unit(benchmark::kMillisecond);

// `zachet check` whole: reading, every rule and warning, the summary line.
void BM_CheckFlat(benchmark::State& state) {
  LedgerFolder folder;
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  std::FILE* errors = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    const int status = cli::run_ledger_check(ledger::kFactFileName, true, 0, files,
                                             ::open("/dev/null", O_WRONLY), errors);
    if (status != 0) state.SkipWithError("the flat ledger does not check clean");
  }
  std::fclose(errors);
  report(state);
}
BENCHMARK(BM_CheckFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveFlat(benchmark::State& state) {
  LedgerFolder folder;
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::load_fact_file(files, names, ledger);
  for (auto _ : state) ledger::save_fact_file(files, names, ledger);
  report(state);
}
// Wall time: the save waits for the disk (fsync) before it renames.
BENCHMARK(BM_SaveFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostTenNameChainOnFlat(benchmark::State& state) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  (void)ledger::load_fact_bytes(flat_file(), names, ledger);
  // A 10-name chain along existing debts, followed from firm to firm.
  std::vector<ledger::FirmId> path{ledger::FirmId{0}};
  for (int i = 0; i < 9; ++i) {
    ledger::FirmId next = path.back();
    ledger.list_debts([&](const ledger::Debt& debt) {
      if (debt.debtor != path.back()) return true;
      if (std::find(path.begin(), path.end(), debt.creditor) != path.end()) return true;
      next = debt.creditor;
      return false;
    });
    path.push_back(next);
  }
  for (auto _ : state) benchmark::DoNotOptimize(offset::post_offset(ledger, path, 0));
  state.counters["peak_MB"] = peak_memory_bytes() / 1e6;
}
BENCHMARK(BM_PostTenNameChainOnFlat)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zachet::bench

BENCHMARK_MAIN();
