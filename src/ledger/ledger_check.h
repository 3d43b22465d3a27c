#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/check_findings.h"
#include "ledger/debt.h"
#include "ledger/encoding_guess.h"
#include "ledger/fact_line.h"
#include "ledger/firm_names.h"
#include "ledger/line_check.h"
#include "ledger/line_splitter.h"

namespace zachet::ledger {

// Reads a ledger file's bytes as the loader does, fed block by block, but
// goes on past each error: every line that breaks a rule is reported as it
// is met, and what is taken but likely wrong is collected as warnings. A
// line is never held past the line buffer's size. With `max_errors` > 0
// the check stops at the end of the line that brings that many errors and
// only counts the lines after it.
class LedgerCheck {
 public:
  // `scored_bytes`: the encoding guess's bound (smaller in tests, so that they reach it).
  explicit LedgerCheck(std::function<void(const LineError&)> on_error, std::size_t max_errors = 0,
                       std::uint64_t scored_bytes = EncodingGuess::kScoredBytes)
      : on_error_(std::move(on_error)), max_errors_(max_errors), encoding_(scored_bytes) {}

  void feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  void finish();

  // Before the first byte: room for a file of about this many bytes.
  void reserve(std::size_t file_bytes) { found_.reserve(file_bytes); }

  // After finish(): the warnings by line and column, the names, the totals.
  const CheckFindings& findings() const { return found_; }

 private:
  // `lives_on`: `line` lives as long as the bytes being fed.
  void take_line(std::string_view line, bool lives_on);
  void report(const LineError& error);
  void take_fact(std::string_view line, bool lives_on);
  void flush();
  void store(const BatchedFact& fact, std::uint64_t debtor_hash, std::uint64_t creditor_hash);
  FirmId take_firm(std::string_view name, std::uint64_t hash, std::size_t line, std::size_t column);

  std::function<void(const LineError&)> on_error_;
  std::size_t max_errors_;
  bool limit_reached_ = false;  // at the end of a line: the rest is only counted
  LineSplitter lines_;
  LineCheck line_check_;
  NameBatch<BatchedFact> batch_;
  CheckFindings found_;
  EncodingGuess encoding_;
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
