/*
 * Keeps both positional arguments as typed text until take turns them into a CP866 name and a
 * 16-bit amount; define must run before given, which dereferences the options it stores.
 */
#include "cli/debtor_and_amount.h"

#include "console/integer_text.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::cli {

void DebtorAndAmount::define(CommandOptions& options) {
  debtor_ = options.completes(options.app().add_option("DEBTOR", typed_debtor_),
                              {Completion::Kind::firms, {}});
  amount_ = options.app().add_option("AMOUNT", typed_amount_);
}

std::string DebtorAndAmount::take(std::string& debtor, std::int16_t& amount) const {
  if (!text::is_valid_utf8(typed_debtor_)) return "DEBTOR is not valid UTF-8";
  auto converted = text::cp866_from_utf8(typed_debtor_);
  if (!converted) return "DEBTOR has a character without a CP866 byte";
  const auto typed = console::parse_integer_text(typed_amount_);
  if (!typed) return "AMOUNT must be an integer from -32768 to 32767";
  // Both outputs are assigned only once both conversions have succeeded, so a refusal leaves the
  // caller's values alone.
  debtor = std::move(*converted);
  amount = *typed;
  return {};
}

}  // namespace zachet::cli
