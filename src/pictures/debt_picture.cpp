/*
 * Chooses the firms and debts of a picture and works out how each debt is drawn. firms_around
 * gives flags by firm number, the form that a request's shown firms take; make_picture then goes
 * once through the ledger for the debts and once through the firm numbers. Debts are matched to
 * the chain and to the cancellations by their place in the listing, so both must follow this
 * ledger's order.
 */
#include "pictures/debt_picture.h"

#include <algorithm>
#include <cstdint>

namespace zachet::pictures {

std::vector<bool> firms_around(const ledger::DebtLedger& ledger, std::size_t firm_count,
                               ledger::FirmId centre, std::size_t depth) {
  // Each firm's neighbours either way, then a breadth-first walk by rounds.
  std::vector<std::vector<std::uint32_t>> neighbours(firm_count);
  ledger.list_debts([&](const ledger::Debt& debt) {
    neighbours[debt.debtor.index].push_back(debt.creditor.index);
    neighbours[debt.creditor.index].push_back(debt.debtor.index);
    return true;
  });
  std::vector<bool> shown(firm_count, false);
  shown[centre.index] = true;
  std::vector<std::uint32_t> round{centre.index};
  // With A owing B and C owing B, depth 1 from A reaches B and depth 2 reaches C; depth 0 leaves
  // the centre alone.
  for (std::size_t step = 0; step < depth && !round.empty(); ++step) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t firm : round)
      for (const std::uint32_t other : neighbours[firm])
        if (!shown[other]) {
          // Marked when found, not when visited, so that parallel debts or a circle don't queue a
          // firm twice.
          shown[other] = true;
          next.push_back(other);
        }
    round = std::move(next);
  }
  return shown;
}

Picture make_picture(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     const PictureRequest& request) {
  const std::size_t firm_count = names.size();
  auto shown = [&](ledger::FirmId firm) {
    return request.shown.empty() || request.shown[firm.index];
  };
  std::vector<bool> on_chain_debt;
  // Left empty without a chain; the reads below test for the chain first.
  std::vector<bool> on_chain_firm(request.chain ? firm_count : 0, false);
  if (request.chain) {
    on_chain_debt.assign(ledger.size(), false);
    for (const std::size_t p : request.chain->positions) on_chain_debt[p] = true;
  }
  Picture picture;
  std::vector<bool> in_picture(firm_count, false);
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    // Counted before a debt can be skipped, or the places after it would slip.
    const std::size_t at = position++;
    const bool chain_debt = request.chain && on_chain_debt[at];
    // A chain's debts are drawn even where --around would leave them out.
    if (!chain_debt && !(shown(debt.debtor) && shown(debt.creditor))) return true;
    PictureDebt drawn{at, debt, DebtStyle::plain, std::nullopt};
    if (request.chain) {
      drawn.style = chain_debt ? DebtStyle::chain : DebtStyle::faded;
      if (chain_debt) {
        drawn.after = static_cast<ledger::amount>(debt.sum - request.chain->sum);
        on_chain_firm[debt.debtor.index] = true;
        on_chain_firm[debt.creditor.index] = true;
      }
    } else if (request.cancelled != nullptr) {
      // Reached without a chain only, so a chain wins over cancellations; a debt of 100 with 40
      // cancelled keeps 60.
      drawn.style = DebtStyle::cleared;
      drawn.after = static_cast<ledger::amount>(debt.sum - (*request.cancelled)[at]);
    }
    in_picture[debt.debtor.index] = true;
    in_picture[debt.creditor.index] = true;
    picture.debts.push_back(drawn);
    return true;
  });
  // Firms shown without a debt among those drawn still appear.
  for (std::uint32_t f = 0; f < firm_count; ++f) {
    const ledger::FirmId firm{f};
    // With no firms asked for, those without a debt are left out.
    if (!in_picture[f] && !(!request.shown.empty() && shown(firm))) continue;
    picture.firms.push_back(firm);
    picture.faded_firms.push_back(request.chain.has_value() && !on_chain_firm[f]);
  }
  picture.chain_sum = request.chain ? std::optional(request.chain->sum) : std::nullopt;
  return picture;
}

}  // namespace zachet::pictures
