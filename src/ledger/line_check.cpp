#include "ledger/line_check.h"

#include <algorithm>

#include "base/error_numbers.h"
#include "text/utf8.h"

namespace zachet::ledger {

namespace {

bool blank_or_return(char c) {
  return c == ' ' || c == '\t' || c == '\r';  // a carriage return reads as a blank
}

bool only_blanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), blank_or_return);
}

}  // namespace

CheckedLine LineCheck::take(std::string_view line, std::size_t number, bool first_of_file) {
  CheckedLine out;
  const Result<void> parsed = parse_fact_line(line, fact_);
  if (!parsed) {
    FactLineMarks marks;
    (void)parse_fact_line_by_the_rules(line, scratch_, marks);
    ErrorHint hint = ErrorHint::none;
    if (first_of_file && line.starts_with(text::kUtf8ByteOrderMark))
      hint = ErrorHint::byte_order_mark;
    else if (only_blanks(line))
      hint = ErrorHint::blank_line;
    else if (line.find_first_not_of('\x1A') == std::string_view::npos)
      hint = ErrorHint::ctrl_z_line;
    out.error = LineError{number, marks.stop + 1, parsed.error().number, hint};
    return out;
  }
  out.fact = true;
  // A save ends every line in CR LF and writes the fact in its own form, so
  // a line that loads may come out longer than the loader takes (a line
  // that ended in LF alone, or the file's last line, grows by its CR).
  // What it writes is never twice what was read: only a long line can.
  if (2 * line.size() > kLineBufferSize) {
    saved_line_.clear();
    append_fact_line(saved_line_, fact_.debtor, fact_.sum, fact_.creditor);
    const std::size_t saved = saved_line_.size() + (line.size() - fact_.length);
    if (saved > kLineBufferSize)
      out.error = LineError{number, 1, errors::kWriteFailed, ErrorHint::too_long_to_save, saved};
  }
  // Both parses say where the fact ends.
  const std::string_view rest = line.substr(fact_.length);
  if (const auto* const text = std::find_if_not(rest.begin(), rest.end(), blank_or_return);
      text != rest.end())
    out.text_after_column = fact_.length + 1 + static_cast<std::size_t>(text - rest.begin());
  return out;
}

}  // namespace zachet::ledger
