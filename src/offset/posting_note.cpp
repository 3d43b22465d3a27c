/*
 * Builds the record of a posting from a ledger that already holds the result: the command's
 * arguments first, then one change per pair of neighbouring firms on the path. The changes are
 * read off the front of the ledger, not looked up by pair.
 */
#include "offset/posting_note.h"

#include <utility>

#include "text/cp866.h"

namespace zachet::offset {

ledger::SaveNote posting_note(const ledger::FirmNames& names, const ledger::DebtLedger& posted,
                              std::string command, std::string_view debtor,
                              std::int64_t typed_amount, std::int64_t number,
                              std::span<const ledger::FirmId> path, ledger::amount sum) {
  ledger::SaveNote note;
  note.command = std::move(command);
  nlohmann::ordered_json chain_names = nlohmann::ordered_json::array();
  for (const ledger::FirmId firm : path)
    chain_names.push_back(text::utf8_from_cp866(names.text(firm)));
  note.arguments = {{"debtor", text::utf8_from_cp866(debtor)},
                    {"amount", typed_amount},
                    {"chain", number},
                    {"names", std::move(chain_names)},
                    {"sum", sum}};
  // An empty path must not reach the subtraction, which would wrap round; four firms give three
  // changes.
  const std::size_t pairs = path.empty() ? 0 : path.size() - 1;
  std::size_t line = 0;
  posted.list_debts_with_arrivals(
      [&](const ledger::Debt& debt, std::string_view, std::size_t arrival) {
        if (line == pairs) return false;
        ++line;
        // The sum before is worked back: with a chain sum of 30, a debt now at 70 is noted as 100,
        // then 70.
        note.changes.push_back({arrival + 1, line, std::string(names.text(debt.debtor)),
                                std::string(names.text(debt.creditor)),
                                static_cast<ledger::amount>(debt.sum + sum), debt.sum});
        return true;
      });
  return note;
}

}  // namespace zachet::offset
