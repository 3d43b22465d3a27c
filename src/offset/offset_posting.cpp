#include "offset/offset_posting.h"

#include <vector>

namespace zachet::offset {

bool post_offset(ledger::DebtLedger& ledger, const ChainTable& chains, ChainId chosen,
                 ledger::amount sum) {
  std::vector<ledger::FirmId> names;  // the firm reached last first, the starting debtor last
  chains.for_each_name(chosen, [&](ledger::FirmId n) { names.push_back(n); });
  if (names.empty()) return false;

  struct Rewrite {
    ledger::Debt old_debt;
    ledger::amount new_sum;
  };
  std::vector<Rewrite> rewrites;
  for (std::size_t i = names.size() - 1; i > 0; --i) {
    const ledger::FirmId debtor = names[i];
    const ledger::FirmId creditor = names[i - 1];
    const auto found = ledger.find_pair_debt(debtor, creditor);
    if (!found) return false;
    const int new_sum = *found - sum;
    if (new_sum < -32768 || new_sum > 32767) return false;
    rewrites.push_back({{debtor, *found, creditor}, static_cast<ledger::amount>(new_sum)});
  }
  // The firms of a chain are all different, so no rewrite touches another's debt.
  for (const Rewrite& r : rewrites) ledger.repost_debt(r.old_debt, r.new_sum);
  return true;
}

}  // namespace zachet::offset
