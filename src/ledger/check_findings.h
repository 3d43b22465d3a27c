#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/debt.h"
#include "ledger/encoding_guess.h"
#include "ledger/firm_names.h"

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
  friend bool operator==(const LineError&, const LineError&) = default;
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
  friend bool operator==(const LineWarning&, const LineWarning&) = default;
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
  friend bool operator==(const CheckTotals&, const CheckTotals&) = default;
};

// What a check collects, taken in file order: the errors' counts, the firms
// by first appearance with their names folded, the debts and the warnings;
// at the end, the warnings no line shows alone (names that fold alike,
// debts that stand twice, the encoding). The check on one thread and the one on several keep
// their findings here alike.
class CheckFindings {
 public:
  // A debt's column of its debtor: a fact line begins db_dan(" .
  static constexpr std::size_t kDebtorColumn = 9;

  // Room for the findings of a file of about this many bytes.
  void reserve(std::size_t file_bytes);
  void error(const LineError& error);
  void warn(const LineWarning& warning) { warnings_.push_back(warning); }
  // The firm of a fact's name, standing at `line` and `column`;
  // `folded_hash()` gives folded_name_hash(name), asked for only when the
  // name is new.
  template <class FoldedHash>
  FirmId take_firm(std::string_view name, std::uint64_t hash, std::size_t line, std::size_t column,
                   FoldedHash&& folded_hash) {
    const std::size_t before = names_.size();
    const FirmId firm = names_.intern(name, hash);
    if (names_.size() == before) return firm;
    firms_.push_back({line, column});
    folded_hashes_.push_back(folded_hash());
    return firm;
  }
  void take_debt(FirmId debtor, FirmId creditor, amount sum, std::size_t line,
                 std::size_t creditor_column);
  // The lookups of a batch of names start at once.
  void prefetch(const std::uint64_t* hashes, std::size_t count) const {
    names_.prefetch(hashes, count);
  }
  // The end: the debts that stand twice and the names that fold alike
  // (found on `threads` threads), the encoding, every warning sorted by
  // line and column.
  void finish(const EncodingGuess& encoding, std::size_t threads = 1);

  const std::vector<LineWarning>& warnings() const { return warnings_; }
  const FirmNames& names() const { return names_; }
  std::size_t first_line_of(FirmId firm) const { return firms_[firm.index].line; }
  std::size_t errors() const { return errors_; }
  CheckTotals totals() const;

  // Once the check stops at the error limit: the line it stopped after, and
  // the bytes after it, whose lines are only counted (the last, without its
  // line end, at finish()).
  void stop_after(std::size_t line) { last_line_read_ = line; }
  void count_unread(std::string_view bytes);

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

  // The debts that stand twice, on `threads` threads: on one by two
  // counting sorts, on several by shares of a hash, which find the same.
  void warn_of_repeated_debts(std::size_t threads);
  void warn_of_repeated_debts_on_one_thread();
  // Each firm whose name folds as an earlier firm's, warned of where it
  // first stands, on `threads` threads.
  void warn_of_similar_names(std::size_t threads);
  void warn_of_encoding(const EncodingGuess& encoding);

  FirmNames names_;
  std::vector<FirmSeen> firms_;
  // The hash of each firm's name folded, by firm: the near names are found
  // at the end, on every thread, and only names whose hashes meet are
  // folded again to be compared.
  std::vector<std::uint64_t> folded_hashes_;
  std::vector<DebtSeen> debts_;
  std::vector<LineWarning> warnings_;
  std::size_t zero_debts_ = 0;
  std::size_t errors_ = 0;
  std::size_t first_error_line_ = 0;
  std::size_t first_unsavable_line_ = 0;
  std::size_t last_line_read_ = 0;
  bool stopped_ = false;           // a byte came after the line it stopped after
  bool unread_line_open_ = false;  // bytes after the last line feed counted
  std::size_t lines_not_read_ = 0;
};

}  // namespace zachet::ledger
