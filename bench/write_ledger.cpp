// Writes one of the benchmarks' ledgers as db.txt bytes to standard output
// and the name of its first debtor, in UTF-8, to standard error, so that the
// built program can be timed on the very ledgers the benchmarks use.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp866.h"
#include "ledger_generator.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: write_ledger layered LEVELS WIDTH | star CREDITORS | path LENGTH |\n"
               "       random FIRMS DEBTS SINKS SEED > db.txt 2> start.txt\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using zachet::bench::GeneratedDebt;
  using zachet::bench::LedgerGenerator;
  if (argc < 3) return usage();
  const std::string_view shape = argv[1];
  const auto number = [&](int i) { return std::atoi(argv[i]); };
  std::vector<GeneratedDebt> debts;
  std::string start;
  if (shape == "layered" && argc == 4) {
    debts = LedgerGenerator(1).layered(number(2), number(3));
    start = "START";
  } else if (shape == "star" && argc == 3) {
    debts = LedgerGenerator(1).star(number(2));
    start = debts.front().debtor;
  } else if (shape == "path" && argc == 3) {
    debts = LedgerGenerator(1).path(number(2));
    start = debts.front().debtor;
  } else if (shape == "random" && argc == 6) {
    debts = LedgerGenerator(std::strtoull(argv[5], nullptr, 10))
                .random(number(2), number(3), number(4));
    start = debts.back().debtor;
  } else {
    return usage();
  }
  const std::string bytes = LedgerGenerator::file_bytes(debts);
  std::fprintf(stderr, "%s\n", zachet::console::utf8_from_cp866(start).c_str());
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
