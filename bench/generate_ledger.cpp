// Writes a trade-credit ledger (LedgerGenerator::trade_credit) as db.txt
// bytes to standard output, for tools outside the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ledger_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_ledger FIRMS DEBTS SEED > db.txt\n");
    return 2;
  }
  const int firms = std::atoi(argv[1]);
  const int debts = std::atoi(argv[2]);
  if (firms < 2 || debts < 0) {
    std::fprintf(stderr, "generate_ledger: at least two firms and no negative count\n");
    return 2;
  }
  zachet::bench::LedgerGenerator generator(std::strtoull(argv[3], nullptr, 10));
  const std::string bytes =
      zachet::bench::LedgerGenerator::file_bytes(generator.trade_credit(firms, debts));
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
