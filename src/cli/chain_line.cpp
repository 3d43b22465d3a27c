/*
 * Reads a printed chain line back into number, sum and names, and prints a path's names in that
 * same order. The reader first splits at tabs, then decides how many leading fields are numbers,
 * and only then converts them.
 */
#include "cli/chain_line.h"

#include <algorithm>

#include "base/decimal.h"
#include "text/cp866.h"

namespace zachet::cli {

namespace {

bool is_whole_number(std::string_view field) {
  if (field.starts_with('-')) field.remove_prefix(1);
  return !field.empty() &&
         std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <class Integer>
std::optional<Integer> number_in(std::string_view field) {
  Integer value{};
  const char* last = field.data() + field.size();
  if (base::read_decimal(field.data(), last, value) != last) return std::nullopt;
  return value;
}

}  // namespace

Result<ChainLine, std::string> read_chain_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = text.find('\t', at);
    // An empty text still gives one empty field, which the two-firm rule below then refuses.
    fields.push_back(text.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  std::size_t leading = 0;
  while (leading < 2 && leading < fields.size() && is_whole_number(fields[leading])) ++leading;
  // "10, 5, A" has three fields, so 10 is the sum and 5 a firm; with a fourth field, 10 would be
  // the number and 5 the sum. Likewise "5, A" is two firms and no sum.
  if (leading == 2 && fields.size() < 4) leading = 1;  // a sum and a name that is a number
  if (leading == 1 && fields.size() < 3) leading = 0;
  ChainLine line;
  if (leading == 2) {
    line.number = number_in<std::int64_t>(fields[0]);
    if (!line.number) return failure(std::string("its number is too large"));
  }
  if (leading > 0) {
    // The sum is the last leading number, whether one or two were found.
    line.sum = number_in<ledger::amount>(fields[leading - 1]);
    if (!line.sum) return failure(std::string("its sum is outside -32768..32767"));
  }
  // A name may be empty: the ledger's may.
  for (std::size_t i = leading; i < fields.size(); ++i) line.names.emplace_back(fields[i]);
  if (line.names.size() < 2) return failure(std::string("a chain has at least two firms"));
  return line;
}

std::string chain_names_text(const ledger::FirmNames& names, std::span<const ledger::FirmId> path) {
  std::string text;
  for (auto n = path.rbegin(); n != path.rend(); ++n) {
    if (n != path.rbegin()) text += '\t';
    text += text::utf8_from_cp866(names.text(*n));
  }
  return text;
}

}  // namespace zachet::cli
