// Clears a ledger file with the library and prints the summary, for tools
// that cannot call the library (the comparison with networkx). With
// --optimal, also proves the clearing cancels the most (the residual graph
// has no negative cycle), outside the timed run.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "clearing/clearing.h"
#include "clearing/clearing_check.h"
#include "clearing/clearing_report.h"
#include "ledger/fact_file.h"
#include "support/residual_cycle.h"

// Exit status is 2 for a wrong command line, 1 for an unreadable file, a broken ledger rule, a
// failed self-check or a remaining negative cycle, and 0 otherwise.
int main(int argc, char** argv) {
  using namespace zachet;
  const bool prove_optimal = argc == 3 && std::string_view(argv[1]) == "--optimal";
  if (argc != 2 && !prove_optimal) {
    std::fprintf(stderr, "usage: clear_ledger [--optimal] FILE\n");
    return 2;
  }
  // The file is the last argument in both accepted forms, so one index serves with and without the
  // option.
  const char* path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  // Inserting a stream buffer that yields no characters sets the fail bit, so an empty file also
  // ends here.
  if (!(in && read << in.rdbuf())) {
    std::fprintf(stderr, "clear_ledger: cannot read %s\n", path);
    return 1;
  }
  const std::string bytes = std::move(read).str();
  // The clock starts with the bytes already in memory and stops once the summary text is built, so
  // neither the disk read nor the printing counts.
  const auto start = std::chrono::steady_clock::now();
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (const auto loaded = ledger::load_fact_bytes(bytes, names, ledger); !loaded) {
    std::fprintf(stderr, "clear_ledger: the ledger breaks rule %u\n",
                 static_cast<unsigned>(loaded.error().number));
    return 1;
  }
  const clearing::Clearing result = clearing::clear_debts(names, ledger);
  const clearing::ClearingCheck check = clearing::check_clearing(names, ledger, result);
  const std::string summary =
      clearing::clearing_summary(result, check, clearing::net_internal_debt(names, ledger, result));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::fputs(summary.c_str(), stdout);
  std::printf("seconds (load, clear, check): %.3f\n", seconds.count());
  // The summary is already printed when a failed check ends the run, and the proof below starts
  // only for a clearing that passed.
  if (!check.passed(result)) return 1;
  if (!prove_optimal) return 0;
  const auto proof_start = std::chrono::steady_clock::now();
  const bool better = testing::residual_has_negative_cycle(names, ledger, result);
  const std::chrono::duration<double> proof = std::chrono::steady_clock::now() - proof_start;
  std::printf("optimal: %s (residual graph searched for a negative cycle in %.3f s)\n",
              better ? "NO, a negative cycle remains" : "yes", proof.count());
  return better ? 1 : 0;
}
