#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ledger/debt.h"
#include "ledger/encoding_guess.h"
#include "ledger/fact_line.h"
#include "ledger/firm_names.h"

namespace zachet::ledger {

// What an error line is likely to be, beyond the rule it breaks.
enum class ErrorHint { none, blank_line, ctrl_z_line, byte_order_mark, line_too_long };

// A line the loader would stop at, with the loader's own error number.
// Lines and columns count from 1; a column counts bytes.
struct LineError {
  std::size_t line;
  std::size_t column;
  std::uint16_t number;
  ErrorHint hint;
};

enum class WarningKind {
  text_after_fact,  // bytes other than blanks after ")"
  looks_like_utf8,
  looks_like_windows_1251,
  self_debt,        // `firm` owes itself
  same_debt_twice,  // the same three fields as `other_line`
  similar_names,    // `firm` differs from `other_firm` only by folding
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
  std::size_t first_error_line = 0;  // where the loader stops; 0: it loads
};

// Reads a ledger file's bytes as the loader does, fed block by block, but
// goes on past each error: every line that breaks a rule is reported as it
// is met, and what is taken but likely wrong is collected as warnings. A
// line is never held past the line buffer's size.
class LedgerCheck {
 public:
  explicit LedgerCheck(std::function<void(const LineError&)> on_error)
      : on_error_(std::move(on_error)) {}

  void feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  void finish();
  // While the rest of a line too long for the buffer is being passed over.
  bool passing_over_a_long_line() const { return passing_over_; }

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

  // `line` lives as long as the bytes being fed (not so for partial_).
  void take_line(std::string_view line, bool lives_on);
  void report(std::size_t column, std::uint16_t number, ErrorHint hint);
  void take_fact(std::string_view line, bool lives_on);
  void flush();
  void store(const Pending& fact, std::uint64_t debtor_hash, std::uint64_t creditor_hash);
  FirmId take_firm(std::string_view name, std::uint64_t hash, std::size_t line, std::size_t column);
  void warn_of_repeated_debts();
  void warn_of_encoding();

  std::function<void(const LineError&)> on_error_;
  std::string partial_;
  bool passing_over_ = false;
  std::size_t line_number_ = 1;
  ParsedFact fact_;
  ParsedFact scratch_;
  static constexpr std::size_t kBatch = 64;
  Pending batch_[kBatch];
  std::size_t batched_ = 0;
  FirmNames names_;
  std::vector<FirmSeen> firms_;
  std::unordered_map<std::string, FirmId> by_folded_name_;
  std::vector<DebtSeen> debts_;
  std::vector<LineWarning> warnings_;
  EncodingGuess encoding_;
  std::size_t zero_debts_ = 0;
  std::size_t errors_ = 0;
  std::size_t first_error_line_ = 0;
};

// Checks the whole text (for tests and fuzzing).
struct CheckedBytes {
  FirmNames names;
  std::vector<LineError> errors;
  std::vector<LineWarning> warnings;
  CheckTotals totals;
};
CheckedBytes check_ledger_bytes(std::string_view bytes);

}  // namespace zachet::ledger
