#pragma once

#include <optional>
#include <string_view>

namespace zachet::sheets {

// The field separator of a sheet: a comma, or the semicolon that
// spreadsheets set up for Russian expect.
enum class Separator : char { comma = ',', semicolon = ';' };

// "," or ";" as typed; nothing else.
constexpr std::optional<Separator> separator_from_text(std::string_view text) {
  if (text == ",") return Separator::comma;
  if (text == ";") return Separator::semicolon;
  return std::nullopt;
}

struct CsvFormat {
  Separator separator = Separator::comma;
  bool byte_order_mark = false;  // written on export; skipped on import either way
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The header row's fields, in the order of every row.
inline constexpr std::string_view kDebtorField = "debtor";
inline constexpr std::string_view kAmountField = "amount";
inline constexpr std::string_view kCreditorField = "creditor";

}  // namespace zachet::sheets
