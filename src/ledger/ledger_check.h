#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/debt.h"
#include "ledger/encoding_guess.h"
#include "ledger/fact_line.h"
#include "ledger/firm_names.h"
#include "ledger/line_splitter.h"

namespace zachet::ledger {

// What an error line is likely to be, beyond the rule it breaks.
enum class ErrorHint {
  none,
  blank_line,
  ctrl_z_line,
  byte_order_mark,
  line_too_long,
  too_long_to_save,  // loads, but as a save writes it the line passes the buffer
};

// A line the loader would stop at, with the loader's own error number, or
// one it takes that no save can write (the save's 2001). Lines and columns
// count from 1; a column counts bytes.
struct LineError {
  std::size_t line;
  std::size_t column;
  std::uint16_t number;
  ErrorHint hint;
  std::size_t saved_length = 0;  // too_long_to_save: the line as a save writes it
};

enum class WarningKind {
  text_after_fact,  // bytes other than blanks after ")"
  looks_like_utf8,
  looks_like_windows_1251,
  looks_like_koi8_r,
  looks_like_windows_1251_or_koi8_r,  // the guess cannot tell which
  self_debt,                          // `firm` owes itself
  same_debt_twice,                    // the same three fields as `other_line`
  similar_names,                      // `firm` differs from `other_firm` only by folding
};

// Something the loader takes that is likely not what was meant.
struct LineWarning {
  std::size_t line;
  std::size_t column;
  WarningKind kind;
  FirmId firm{};
  FirmId other_firm{};
  std::size_t other_line = 0;
};

struct CheckTotals {
  std::size_t debts = 0;
  std::size_t firms = 0;
  std::size_t zero_debts = 0;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t first_error_line = 0;      // where the loader stops; 0: it loads
  std::size_t first_unsavable_line = 0;  // a line no save can write; 0: none
  std::size_t stopped_after_line = 0;    // at the error limit, with lines left; 0: not
  std::size_t lines_not_read = 0;        // after that line
};

// Reads a ledger file's bytes as the loader does, fed block by block, but
// goes on past each error: every line that breaks a rule is reported as it
// is met, and what is taken but likely wrong is collected as warnings. A
// line is never held past the line buffer's size. With `max_errors` > 0
// the check stops at the end of the line that brings that many errors and
// only counts the lines after it.
class LedgerCheck {
 public:
  explicit LedgerCheck(std::function<void(const LineError&)> on_error, std::size_t max_errors = 0)
      : on_error_(std::move(on_error)),
        max_errors_(max_errors),
        resolved_(new char[kLineBufferSize]) {}

  void feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  void finish();

  // After finish(): the warnings by line and column.
  const std::vector<LineWarning>& warnings() const { return warnings_; }
  CheckTotals totals() const;
  const FirmNames& names() const { return names_; }
  std::size_t first_line_of(FirmId firm) const { return firms_[firm.index].line; }

 private:
  struct FirmSeen {
    std::size_t line;
    std::size_t column;
  };
  struct DebtSeen {
    FirmId debtor;
    FirmId creditor;
    amount sum;
    std::size_t line;
  };

  // A fact whose names are views into the bytes being fed, so that their
  // names can be looked up together, as the loader does.
  struct Pending {
    std::string_view debtor;
    std::string_view creditor;
    amount sum;
    std::size_t line;
    std::size_t creditor_column;
  };

  // `lives_on`: `line` lives as long as the bytes being fed.
  void take_line(std::string_view line, bool lives_on);
  void report(std::size_t column, std::uint16_t number, ErrorHint hint);
  void take_fact(std::string_view line, bool lives_on);
  // An error when the line the fact was parsed from comes out of a save too long.
  void check_saved_length(std::string_view line);
  void count_unread(std::string_view bytes);
  void flush();
  // A name whose escapes the parse resolved, copied where it lasts until the flush.
  std::string_view keep_resolved(std::string_view name);
  void store(const Pending& fact, std::uint64_t debtor_hash, std::uint64_t creditor_hash);
  FirmId take_firm(std::string_view name, std::uint64_t hash, std::size_t line, std::size_t column);
  void warn_of_repeated_debts();
  void warn_of_encoding();

  std::function<void(const LineError&)> on_error_;
  std::size_t max_errors_;
  bool limit_reached_ = false;  // at the end of a line: the rest is only counted
  bool stopped_ = false;        // and a byte came after it
  std::size_t last_line_read_ = 0;
  bool unread_line_open_ = false;  // bytes after the last line feed counted
  std::size_t lines_not_read_ = 0;
  LineSplitter lines_;
  ParsedFact fact_;
  ParsedFact scratch_;
  std::string saved_line_;
  NameBatch<Pending> batch_;
  // The batch's names with escapes resolved: a line's names are never longer
  // than the line, so one line buffer holds them all until a flush empties it.
  std::unique_ptr<char[]> resolved_;
  std::size_t resolved_size_ = 0;
  FirmNames names_;
  std::vector<FirmSeen> firms_;
  FirmNames folded_names_;              // each firm's name folded, the first time it folds so
  std::vector<FirmId> firm_of_folded_;  // by folded name: the firm it came from first
  std::vector<DebtSeen> debts_;
  std::vector<LineWarning> warnings_;
  EncodingGuess encoding_;
  std::size_t zero_debts_ = 0;
  std::size_t errors_ = 0;
  std::size_t first_error_line_ = 0;
  std::size_t first_unsavable_line_ = 0;
};

// Checks the whole text (for tests and fuzzing).
struct CheckedBytes {
  FirmNames names;
  std::vector<LineError> errors;
  std::vector<LineWarning> warnings;
  CheckTotals totals;
};
CheckedBytes check_ledger_bytes(std::string_view bytes, std::size_t max_errors = 0);

}  // namespace zachet::ledger
