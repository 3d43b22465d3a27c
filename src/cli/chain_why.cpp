#include "cli/chain_why.h"

#include "cli/shell_word.h"
#include "ledger/fact_file.h"
#include "text/cp866.h"

namespace zachet::cli {

std::string why_line(const ledger::FirmNames& names, const offset::ChainLimit& limit) {
  if (limit.by_amount) return "why\tamount\t" + std::to_string(limit.sum) + '\n';
  return "why\t" + std::to_string(limit.line) + '\t' +
         text::utf8_from_cp866(names.text(limit.debtor)) + '\t' +
         text::utf8_from_cp866(names.text(limit.creditor)) + '\t' + std::to_string(limit.sum) +
         '\n';
}

std::string graph_line(const ledger::FirmNames& names, std::span<const ledger::FirmId> path,
                       ledger::amount sum, std::string_view ledger_path) {
  // --chain takes the line tab-separated; printf makes the tabs, so that
  // the printed line itself holds none.
  std::string format = "%s";
  std::string fields = ' ' + shell_word(std::to_string(sum));
  for (std::size_t k = path.size(); k-- > 0;) {  // the firm that owes nothing first
    format += "\\t%s";
    fields += ' ' + shell_word(text::utf8_from_cp866(names.text(path[k])));
  }
  std::string line = "graph\tzachet graph";
  if (ledger_path != ledger::kFactFileName) line += " -f " + shell_word(ledger_path);
  return line + " --chain \"$(printf '" + format + "'" + fields + ")\" -o chain.svg\n";
}

}  // namespace zachet::cli
