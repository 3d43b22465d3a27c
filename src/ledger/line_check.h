#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/check_findings.h"
#include "ledger/fact_line.h"

namespace zachet::ledger {

// What one line shows alone: the error the loader stops at, or the fact it
// holds, with an error when no save could write it back and where text
// after the fact begins.
struct CheckedLine {
  bool fact = false;  // LineCheck::fact() holds it
  std::optional<LineError> error;
  std::size_t text_after_column = 0;  // 0: nothing but blanks after ")"
};

// A fact a check holds in its batch until its names are looked up
// together, as the loader does: its names are views into its line, or into
// the batch's copies.
struct BatchedFact {
  std::string_view debtor;
  std::string_view creditor;
  amount sum;
  std::size_t line;
  std::size_t creditor_column;
};

// Checks lines one by one, its buffers used again line after line: a check
// on several threads has one a thread.
class LineCheck {
 public:
  // `line` (without its line end) is line `number`; `first_of_file`: it
  // begins the file, where a byte-order mark may stand.
  CheckedLine take(std::string_view line, std::size_t number, bool first_of_file);
  // The fact of the last line taken that held one; its names are valid
  // until the next line is taken.
  const ParsedFact& fact() const { return fact_; }
  // Where the creditor's name begins, column from 1.
  std::size_t creditor_column() const { return fact_.creditor_quote + 2; }

 private:
  ParsedFact fact_;
  ParsedFact scratch_;
  std::string saved_line_;
};

}  // namespace zachet::ledger
