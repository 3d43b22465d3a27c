#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ledger/debt.h"

namespace zachet::ledger {

inline constexpr std::size_t kLineBufferSize = 43'800;

// The names are views into the line, or into the scratch buffers when
// escapes had to be resolved; valid until the next parse.
struct ParsedFact {
  std::string_view debtor;
  amount sum = 0;
  std::string_view creditor;
  std::size_t length = 0;          // of the fact in the line, its `)` included
  std::size_t creditor_quote = 0;  // where the creditor's opening quote stands in the line
  std::string debtor_scratch;
  std::string creditor_scratch;
};

// Parses one line of the ledger (without its line feed, and without the
// carriage return right before it) into `fact`, whose buffers are used
// again line after line. Fails with the number of the first rule the line
// breaks.
Result<void> parse_fact_line(std::string_view line, ParsedFact& fact);

// The same, rule by rule, without the fast path for common lines: both must
// agree on every line (the fuzz target checks it).
Result<void> parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact);

// Where the rule-by-rule parse stopped, as byte offsets into the line.
struct FactLineMarks {
  std::size_t stop = 0;      // the byte that broke the rule, or the one after ")"
  std::size_t creditor = 0;  // the creditor's opening quote, once the parse got there
};

// The same parse, saying where it stopped.
Result<void> parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact,
                                          FactLineMarks& marks);

// A name as saving writes it: in double quotes, with its escapes.
void append_quoted_name(std::string& out, std::string_view name);

// Appends the fact line, CR LF included, from names already quoted.
void append_fact_line_quoted(std::string& out, std::string_view quoted_debtor, amount sum,
                             std::string_view quoted_creditor);

// Appends the fact line, CR LF included, as saving writes it.
void append_fact_line(std::string& out, std::string_view debtor, amount sum,
                      std::string_view creditor);

}  // namespace zachet::ledger
