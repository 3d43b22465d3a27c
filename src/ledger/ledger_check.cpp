#include "ledger/ledger_check.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/error_numbers.h"
#include "ledger/counting_sort.h"
#include "ledger/firm_matching.h"
#include "text/utf8.h"

namespace zachet::ledger {

namespace {

// A successful parse means the line begins db_dan(" : the debtor's first byte.
constexpr std::size_t kDebtorColumn = 9;

bool blank_or_return(char c) {
  return c == ' ' || c == '\t' || c == '\r';  // a carriage return reads as a blank
}

bool only_blanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), blank_or_return);
}

// A parsed name always has its closing quote after it: even an empty one
// starts inside its line.
bool within(std::string_view name, std::string_view line) {
  return name.data() >= line.data() && name.data() < line.data() + line.size();
}

}  // namespace

void LedgerCheck::feed(std::string_view bytes) {
  if (limit_reached_) return count_unread(bytes);
  lines_.start(bytes);
  for (;;) {
    const LineSplitter::Piece piece = lines_.next();
    if (piece.kind == LineSplitter::Kind::end_of_block) break;
    if (piece.kind == LineSplitter::Kind::too_long) {
      // As the loader counts: the line, its line feed included, must fit.
      report(kLineBufferSize + 1, errors::kLineTooLong, ErrorHint::line_too_long);
      continue;
    }
    if (piece.kind == LineSplitter::Kind::line) take_line(piece.text, piece.lives_on);
    if (max_errors_ != 0 && errors_ >= max_errors_) {
      limit_reached_ = true;
      last_line_read_ = lines_.line_number();
      flush();
      return count_unread(lines_.unread());
    }
  }
  flush();  // the views die with these bytes
}

void LedgerCheck::count_unread(std::string_view bytes) {
  if (bytes.empty()) return;
  stopped_ = true;  // a byte is left that the check does not read
  lines_not_read_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  unread_line_open_ = bytes.back() != '\n';
}

void LedgerCheck::finish() {
  if (limit_reached_) {
    if (unread_line_open_) ++lines_not_read_;
    unread_line_open_ = false;
  } else if (const LineSplitter::Piece last = lines_.finish();
             last.kind == LineSplitter::Kind::line) {
    take_line(last.text, false);
  }
  flush();
  warn_of_repeated_debts();
  warn_of_encoding();
  std::stable_sort(warnings_.begin(), warnings_.end(), [](const auto& a, const auto& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });
}

void LedgerCheck::report(std::size_t column, std::uint16_t number, ErrorHint hint) {
  ++errors_;
  if (first_error_line_ == 0) first_error_line_ = lines_.line_number();
  on_error_(LineError{lines_.line_number(), column, number, hint});
}

void LedgerCheck::take_line(std::string_view line, bool lives_on) {
  encoding_.add_line(line, lines_.line_number());
  const Result<void> parsed = parse_fact_line(line, fact_);
  if (parsed) {
    take_fact(line, lives_on);
    return;
  }
  FactLineMarks marks;
  (void)parse_fact_line_by_the_rules(line, scratch_, marks);
  ErrorHint hint = ErrorHint::none;
  if (lines_.line_number() == 1 && line.starts_with(text::kUtf8ByteOrderMark))
    hint = ErrorHint::byte_order_mark;
  else if (only_blanks(line))
    hint = ErrorHint::blank_line;
  else if (line.find_first_not_of('\x1A') == std::string_view::npos)
    hint = ErrorHint::ctrl_z_line;
  report(marks.stop + 1, parsed.error().number, hint);
}

void LedgerCheck::check_saved_length(std::string_view line) {
  // A save ends every line in CR LF and writes the fact in its own form, so
  // a line that loads may come out longer than the loader takes (a line
  // that ended in LF alone, or the file's last line, grows by its CR).
  // What it writes is never twice what was read: only a long line can.
  if (2 * line.size() <= kLineBufferSize) return;
  saved_line_.clear();
  append_fact_line(saved_line_, fact_.debtor, fact_.sum, fact_.creditor);
  const std::size_t saved = saved_line_.size() + (line.size() - fact_.length);
  if (saved <= kLineBufferSize) return;
  ++errors_;
  if (first_unsavable_line_ == 0) first_unsavable_line_ = lines_.line_number();
  on_error_(
      LineError{lines_.line_number(), 1, errors::kWriteFailed, ErrorHint::too_long_to_save, saved});
}

void LedgerCheck::take_fact(std::string_view line, bool lives_on) {
  check_saved_length(line);
  // Both parses say where the creditor's quote stood and where the fact ends.
  const std::size_t creditor_quote = fact_.creditor_quote;
  const std::size_t after = fact_.length;
  const std::string_view rest = line.substr(after);
  if (const auto* const text = std::find_if_not(rest.begin(), rest.end(), blank_or_return);
      text != rest.end())
    warnings_.push_back({lines_.line_number(),
                         after + 1 + static_cast<std::size_t>(text - rest.begin()),
                         WarningKind::text_after_fact});
  Pending fact{fact_.debtor, fact_.creditor, fact_.sum, lines_.line_number(), creditor_quote + 2};
  if (!lives_on) {
    flush();
    store(fact, FirmNames::hash(fact.debtor), FirmNames::hash(fact.creditor));
    return;
  }
  // A name with escapes was resolved into the parse's scratch, which the
  // next line overwrites: it is kept until the flush, as the loader keeps it.
  const bool debtor_resolved = !within(fact.debtor, line);
  const bool creditor_resolved = !within(fact.creditor, line);
  const std::size_t needed =
      (debtor_resolved ? fact.debtor.size() : 0) + (creditor_resolved ? fact.creditor.size() : 0);
  if (resolved_size_ + needed > kLineBufferSize) flush();
  if (debtor_resolved) fact.debtor = keep_resolved(fact.debtor);
  if (creditor_resolved) fact.creditor = keep_resolved(fact.creditor);
  if (batch_.add(fact)) flush();
}

std::string_view LedgerCheck::keep_resolved(std::string_view name) {
  char* const kept = resolved_.get() + resolved_size_;
  std::memcpy(kept, name.data(), name.size());
  resolved_size_ += name.size();
  return {kept, name.size()};
}

void LedgerCheck::flush() {
  batch_.prefetch(names_);
  for (std::size_t i = 0; i < batch_.size(); ++i)
    store(batch_[i], batch_.debtor_hash(i), batch_.creditor_hash(i));
  batch_.clear();
  resolved_size_ = 0;
}

void LedgerCheck::store(const Pending& fact, std::uint64_t debtor_hash,
                        std::uint64_t creditor_hash) {
  const FirmId debtor = take_firm(fact.debtor, debtor_hash, fact.line, kDebtorColumn);
  const FirmId creditor = take_firm(fact.creditor, creditor_hash, fact.line, fact.creditor_column);
  if (debtor == creditor)
    warnings_.push_back(
        {fact.line, fact.creditor_column, WarningKind::self_debt, debtor, creditor});
  if (fact.sum == 0) ++zero_debts_;
  debts_.push_back({debtor, creditor, fact.sum, fact.line});
}

FirmId LedgerCheck::take_firm(std::string_view name, std::uint64_t hash, std::size_t line,
                              std::size_t column) {
  const std::size_t before = names_.size();
  const FirmId firm = names_.intern(name, hash);
  if (names_.size() == before) return firm;
  firms_.push_back({line, column});
  // The folded names are interned as the names are: no node or string a firm.
  const std::size_t folded_before = folded_names_.size();
  const FirmId folded = folded_names_.intern(folded_firm_name(name));
  if (folded_names_.size() > folded_before) {
    firm_of_folded_.push_back(firm);
    return firm;
  }
  const FirmId known = firm_of_folded_[folded.index];
  warnings_.push_back(
      {line, column, WarningKind::similar_names, firm, known, firms_[known.index].line});
  return firm;
}

void LedgerCheck::warn_of_repeated_debts() {
  // The debts by debtor (a counting sort, which keeps the ledger order
  // within each), then each debtor's few sorted by creditor and amount.
  CountingSort<std::size_t> by_debtor(names_.size());
  for (const DebtSeen& debt : debts_) by_debtor.count(debt.debtor.index);
  std::vector<DebtSeen> grouped(by_debtor.end_counting());
  for (const DebtSeen& debt : debts_) grouped[by_debtor.place(debt.debtor.index)] = debt;
  const std::vector<std::size_t>& bounds = by_debtor.starts();
  debts_.clear();
  debts_.shrink_to_fit();
  const auto key = [](const DebtSeen& d) { return std::tie(d.creditor.index, d.sum, d.line); };
  for (std::size_t f = 0; f + 1 < bounds.size(); ++f) {
    const auto begin = grouped.begin() + static_cast<std::ptrdiff_t>(bounds[f]);
    const auto end = grouped.begin() + static_cast<std::ptrdiff_t>(bounds[f + 1]);
    std::sort(begin, end, [&](const DebtSeen& a, const DebtSeen& b) { return key(a) < key(b); });
    for (auto first = begin, again = begin; again != end; ++again) {
      if (again->creditor == first->creditor && again->sum == first->sum) {
        if (again != first)
          warnings_.push_back({again->line, 1, WarningKind::same_debt_twice, again->debtor,
                               again->creditor, first->line});
      } else {
        first = again;
      }
    }
  }
  debts_ = std::move(grouped);
}

void LedgerCheck::warn_of_encoding() {
  const std::optional<text::Encoding> guess = encoding_.guess();
  if (guess == text::Encoding::cp866) return;
  WarningKind kind = WarningKind::looks_like_windows_1251_or_koi8_r;
  if (guess == text::Encoding::utf8) kind = WarningKind::looks_like_utf8;
  if (guess == text::Encoding::windows_1251) kind = WarningKind::looks_like_windows_1251;
  if (guess == text::Encoding::koi8_r) kind = WarningKind::looks_like_koi8_r;
  warnings_.push_back({encoding_.first_line(), encoding_.first_column(), kind});
}

CheckTotals LedgerCheck::totals() const {
  return {
      debts_.size(),    names_.size(),     zero_debts_,           errors_,
      warnings_.size(), first_error_line_, first_unsavable_line_, stopped_ ? last_line_read_ : 0,
      lines_not_read_};
}

CheckedBytes check_ledger_bytes(std::string_view bytes, std::size_t max_errors) {
  CheckedBytes out;
  LedgerCheck check([&](const LineError& error) { out.errors.push_back(error); }, max_errors);
  check.feed(bytes);
  check.finish();
  out.warnings = check.warnings();
  out.totals = check.totals();
  out.names = check.names();
  return out;
}

}  // namespace zachet::ledger
