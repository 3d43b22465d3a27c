// Writes one of the benchmarks' ledgers as db.txt bytes to standard output
// and the name of its first debtor, in UTF-8, to standard error, so that the
// built program can be timed on the very ledgers the benchmarks use.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ledger_generator.h"
#include "text/cp866.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: write_ledger layered LEVELS WIDTH | star CREDITORS | path LENGTH |\n"
               "       random FIRMS DEBTS SINKS SEED | flat FIRMS DEBTS SEED |\n"
               "       star-real CREDITORS | random-real FIRMS DEBTS SINKS SEED |\n"
               "       flat-real FIRMS DEBTS SEED > db.txt 2> start.txt\n"
               "The -real shapes name their firms as real ledgers do; flat-real has hubs.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using zachet::bench::FirmNaming;
  using zachet::bench::GeneratedDebt;
  using zachet::bench::LedgerGenerator;
  if (argc < 3) return usage();
  const std::string_view shape = argv[1];
  const auto number = [&](int i) { return std::atoi(argv[i]); };
  const auto seed = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
  // Every count at least 1 (a seed is no count, a random ledger's sinks may
  // be none); a random ledger needs two firms, one of them owing, or it
  // never fills.
  const bool seeded = shape.starts_with("random") || shape.starts_with("flat");
  for (int i = 2; i < (seeded ? argc - 1 : argc); ++i)
    if (number(i) < 1 && !(shape.starts_with("random") && i == 4)) return usage();
  if (shape.starts_with("random") && argc == 6 &&
      (number(2) < 2 || number(4) < 0 || number(4) >= number(2)))
    return usage();
  std::vector<GeneratedDebt> debts;
  std::string start;
  bool start_is_last = false;  // else the first debt's debtor
  if (shape == "layered" && argc == 4) {
    debts = LedgerGenerator(1).layered(number(2), number(3));
    start = "START";
  } else if (shape == "star" && argc == 3) {
    debts = LedgerGenerator(1).star(number(2));
  } else if (shape == "path" && argc == 3) {
    debts = LedgerGenerator(1).path(number(2));
  } else if (shape == "random" && argc == 6) {
    debts = LedgerGenerator(seed(5)).random(number(2), number(3), number(4));
    start_is_last = true;
  } else if (shape == "flat" && argc == 5) {
    debts = LedgerGenerator(seed(4)).random(number(2), number(3));
  } else if (shape == "star-real" && argc == 3) {
    debts = LedgerGenerator(1, FirmNaming::real).star(number(2));
  } else if (shape == "random-real" && argc == 6) {
    debts = LedgerGenerator(seed(5), FirmNaming::real).random(number(2), number(3), number(4));
    start_is_last = true;
  } else if (shape == "flat-real" && argc == 5) {
    debts = LedgerGenerator(seed(4), FirmNaming::real).with_hubs(number(2), number(3));
  } else {
    return usage();
  }
  if (start.empty()) start = start_is_last ? debts.back().debtor : debts.front().debtor;
  const std::string bytes = LedgerGenerator::file_bytes(debts);
  std::fprintf(stderr, "%s\n", zachet::text::utf8_from_cp866(start).c_str());
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
