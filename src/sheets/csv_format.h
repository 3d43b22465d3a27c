#pragma once

#include <optional>
#include <string_view>

#include "text/utf8.h"

namespace zachet::sheets {

// The field separator of a sheet: a comma, the semicolon that
// spreadsheets set up for Russian expect, or the tab of a sheet copied
// as text.
enum class Separator : char { comma = ',', semicolon = ';', tab = '\t' };

// "," or ";" or "tab" as typed; nothing else.
constexpr std::optional<Separator> separator_from_text(std::string_view text) {
  if (text == ",") return Separator::comma;
  if (text == ";") return Separator::semicolon;
  if (text == "tab") return Separator::tab;
  return std::nullopt;
}

// As --separator takes it.
constexpr std::string_view separator_text(Separator separator) {
  switch (separator) {
    case Separator::comma:
      return "','";
    case Separator::semicolon:
      return "';'";
    case Separator::tab:
      return "tab";
  }
  return "";
}

struct CsvFormat {
  Separator separator = Separator::comma;
  bool byte_order_mark = false;  // written on export; skipped on import either way
  bool raw_names = false;        // export: no text mark before a name (needs_text_mark)
};

// A spreadsheet takes a cell that begins with =, +, - or @ (a tab or a
// carriage return before them, in some) for a formula and runs it. Export
// marks such a name as text with a ' before it, and import takes that ' away
// again. So that a name that itself begins with ' and one of those comes
// back whole, the ones before them count too: "'=x" is exported "''=x".
constexpr bool needs_text_mark(std::string_view name) {
  const std::size_t first = name.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = name[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

inline constexpr char kTextMark = '\'';

using text::kUtf8ByteOrderMark;

// The header row's fields, in the order export writes them; import finds
// them in any order, by these names or the Russian ones.
inline constexpr std::string_view kDebtorField = "debtor";
inline constexpr std::string_view kAmountField = "amount";
inline constexpr std::string_view kCreditorField = "creditor";
inline constexpr std::string_view kRussianDebtorField =
    "\xD0\xB4\xD0\xBE\xD0\xBB\xD0\xB6\xD0\xBD\xD0\xB8\xD0\xBA";  // должник
inline constexpr std::string_view kRussianAmountField =
    "\xD1\x81\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0";  // сумма
inline constexpr std::string_view kRussianCreditorField =
    "\xD0\xBA\xD1\x80\xD0\xB5\xD0\xB4\xD0\xB8\xD1\x82\xD0\xBE\xD1\x80";  // кредитор

}  // namespace zachet::sheets
