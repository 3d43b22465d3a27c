#include "cli/chain_why.h"

#include "text/cp866.h"

namespace zachet::cli {

std::string why_line(const ledger::FirmNames& names, const offset::ChainLimit& limit) {
  if (limit.by_amount) return "why\tamount\t" + std::to_string(limit.sum) + '\n';
  return "why\t" + std::to_string(limit.line) + '\t' +
         text::utf8_from_cp866(names.text(limit.debtor)) + '\t' +
         text::utf8_from_cp866(names.text(limit.creditor)) + '\t' + std::to_string(limit.sum) +
         '\n';
}

}  // namespace zachet::cli
