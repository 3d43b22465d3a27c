#include "dialogue/offset_posting.h"

#include <vector>

namespace zachet::dialogue {

bool post_offset(DebtLedger& ledger, const ChainTable& chains, chain chosen, amount sum) {
  std::vector<firm_name> names;  // the firm reached last first, the starting debtor last
  chains.names(chosen, [&](firm_name n) { names.push_back(n); });
  if (names.empty()) return false;

  struct Rewrite {
    db_dan old_debt;
    amount new_sum;
  };
  std::vector<Rewrite> rewrites;
  for (std::size_t i = names.size() - 1; i > 0; --i) {
    const firm_name debtor = names[i];
    const firm_name creditor = names[i - 1];
    const auto found = ledger.find_pair_debt(debtor, creditor);
    if (!found) return false;
    const int new_sum = *found - sum;
    if (new_sum < -32768 || new_sum > 32767) return false;
    rewrites.push_back({{debtor, *found, creditor}, static_cast<amount>(new_sum)});
  }
  // The firms of a chain are all different, so no rewrite touches another's debt.
  for (const Rewrite& r : rewrites) {
    ledger.remove_debt(r.old_debt);
    ledger.insert_debt({r.old_debt.debtor, r.new_sum, r.old_debt.creditor});
  }
  return true;
}

}  // namespace zachet::dialogue
