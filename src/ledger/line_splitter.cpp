/*
 * Handles what next() leaves aside: lines too long, lines that span blocks, and the file's unended
 * last line.
 */
#include "ledger/line_splitter.h"

namespace zachet::ledger {

LineSplitter::Piece LineSplitter::over_long(bool found, std::size_t length) {
  if (!passing_over_) {
    passing_over_ = true;
    partial_.clear();
    // The block stays untouched here, so the next call meets the same line feed again and passes
    // over it.
    return {Kind::too_long};
  }
  if (!found) {
    block_ = {};
    return {Kind::end_of_block};
  }
  block_.remove_prefix(length + 1);
  passing_over_ = false;
  line_ended_ = true;
  return {Kind::passed_over};
}

LineSplitter::Piece LineSplitter::keep_partial() {
  partial_.append(block_);
  block_ = {};
  return {Kind::end_of_block};
}

LineSplitter::Piece LineSplitter::joined(std::string_view end) {
  partial_.append(end);
  return whole_partial();
}

LineSplitter::Piece LineSplitter::whole_partial() {
  whole_.swap(partial_);
  partial_.clear();
  std::string_view line = whole_;
  // The CR may have ended an earlier block, so it is looked for only after joining: "ab\r" then
  // "\n" gives "ab".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {Kind::line, line, false};
}

LineSplitter::Piece LineSplitter::finish() {
  if (line_ended_) {
    ++line_number_;
    line_ended_ = false;
  }
  passing_over_ = false;
  block_ = {};
  if (partial_.empty()) return {Kind::end_of_block};
  return whole_partial();
}

}  // namespace zachet::ledger
