/*
 * Checks ledger bytes as they arrive in blocks, passing errors on at once and gathering warnings,
 * names and totals in `found_`. feed() cuts the block into lines, take_line() applies the rules,
 * and facts wait in `batch_` until flush() stores them, so that the memory their names need is
 * fetched together. The waiting facts are views into the caller's block, so the batch is emptied
 * before feed() returns. The order of calls is feed() for each block, then finish(), then
 * findings().
 */
#include "ledger/ledger_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/error_numbers.h"
#include "ledger/firm_matching.h"

namespace zachet::ledger {

void LedgerCheck::feed(std::string_view bytes) {
  if (limit_reached_) return found_.count_unread(bytes);
  lines_.start(bytes);
  for (;;) {
    const LineSplitter::Piece piece = lines_.next();
    if (piece.kind == LineSplitter::Kind::end_of_block) break;
    if (piece.kind == LineSplitter::Kind::too_long) {
      // As the loader counts: the line, its line feed included, must fit.
      report({lines_.line_number(), kLineBufferSize + 1, errors::kLineTooLong,
              ErrorHint::line_too_long});
      // Skips the limit test below, which then waits for a later piece.
      continue;
    }
    if (piece.kind == LineSplitter::Kind::line) take_line(piece.text, piece.lives_on);
    if (max_errors_ != 0 && found_.errors() >= max_errors_) {
      limit_reached_ = true;
      found_.stop_after(lines_.line_number());
      // Facts taken before the limit still count, and they must be stored while the block is
      // alive.
      flush();
      return found_.count_unread(lines_.unread());
    }
  }
  flush();  // the views die with these bytes
}

void LedgerCheck::finish() {
  if (!limit_reached_)
    if (const LineSplitter::Piece last = lines_.finish(); last.kind == LineSplitter::Kind::line)
      take_line(last.text, false);
  flush();
  found_.finish(encoding_);
}

void LedgerCheck::report(const LineError& error) {
  found_.error(error);
  on_error_(error);
}

void LedgerCheck::take_line(std::string_view line, bool lives_on) {
  const std::size_t number = lines_.line_number();
  // Comes before the rules, so lines with errors also count towards the encoding guess.
  encoding_.add_line(line, number);
  const CheckedLine checked = line_check_.take(line, number, number == 1);
  if (checked.error) report(*checked.error);
  if (!checked.fact) return;
  if (checked.text_after_column != 0)
    found_.warn({number, checked.text_after_column, WarningKind::text_after_fact});
  take_fact(line, lives_on);
}

void LedgerCheck::take_fact(std::string_view line, bool lives_on) {
  const ParsedFact& parsed = line_check_.fact();
  BatchedFact fact{parsed.debtor, parsed.creditor, parsed.sum, lines_.line_number(),
                   line_check_.creditor_column()};
  if (!lives_on) {
    // The batch goes first, so that debts reach `found_` in the order of their lines.
    flush();
    store(fact, FirmNames::hash(fact.debtor), FirmNames::hash(fact.creditor));
    return;
  }
  // Flushes before adding when there is no room, and again after when add() says the batch should
  // go.
  if (!batch_.fits(fact, line)) flush();
  if (batch_.add(fact, line)) flush();
}

void LedgerCheck::flush() {
  batch_.prefetch(found_.names());
  for (std::size_t i = 0; i < batch_.size(); ++i)
    store(batch_[i], batch_.debtor_hash(i), batch_.creditor_hash(i));
  batch_.clear();
}

void LedgerCheck::store(const BatchedFact& fact, std::uint64_t debtor_hash,
                        std::uint64_t creditor_hash) {
  // Two statements, not two arguments of one call, since C++ does not fix the order in which
  // arguments are evaluated and the debtor must be taken first.
  const FirmId debtor =
      take_firm(fact.debtor, debtor_hash, fact.line, CheckFindings::kDebtorColumn);
  const FirmId creditor = take_firm(fact.creditor, creditor_hash, fact.line, fact.creditor_column);
  found_.take_debt(debtor, creditor, fact.sum, fact.line, fact.creditor_column);
}

FirmId LedgerCheck::take_firm(std::string_view name, std::uint64_t hash, std::size_t line,
                              std::size_t column) {
  // The folded hash is handed over as a function, so it is worked out only if `found_` asks for
  // it.
  return found_.take_firm(name, hash, line, column, [&] { return folded_name_hash(name); });
}

CheckedBytes check_ledger_bytes(std::string_view bytes, std::size_t max_errors) {
  CheckedBytes out;
  // The callback writes into `out`, which therefore has to be declared before the check.
  LedgerCheck check([&](const LineError& error) { out.errors.push_back(error); }, max_errors);
  check.feed(bytes);
  check.finish();
  out.warnings = check.findings().warnings();
  out.totals = check.findings().totals();
  out.names = check.findings().names();
  return out;
}

}  // namespace zachet::ledger
