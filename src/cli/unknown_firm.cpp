/*
 * Builds the one-line message for a firm name the ledger lacks. The debtor and the near names go
 * from CP866 to UTF-8, and a hint with a command follows when the stored names do not look like
 * CP866.
 */
#include "cli/unknown_firm.h"

#include "cli/fix_command.h"
#include "ledger/encoding_guess.h"
#include "ledger/firm_matching.h"
#include "text/cp866.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

std::string unknown_firm_line(const ledger::FirmNames& names, std::string_view debtor,
                              std::string_view path) {
  std::string text = "zachet: no firm named \"";
  text += text::utf8_from_cp866(debtor);
  text += "\" in ";
  text += text::shown_file_name(path);
  // The first near name brings the heading and later ones a comma; with no near names neither is
  // printed.
  const char* before = "; near names: \"";
  for (const ledger::FirmId near : ledger::near_firm_names(names, debtor)) {
    text += before;
    text += text::utf8_from_cp866(names.text(near));
    text += '"';
    before = ", \"";
  }
  // Names in another encoding match nothing typed.
  ledger::EncodingGuess guess;
  for (std::size_t i = 0; i < names.size(); ++i)
    guess.add_text(names.text(ledger::FirmId{static_cast<std::uint32_t>(i)}));
  // An empty guess also compares unequal to cp866, so an undecided result enters here and names
  // both candidates.
  if (const std::optional<text::Encoding> encoding = guess.guess();
      encoding != text::Encoding::cp866) {
    text += "; the ledger looks like ";
    text += encoding ? text::encoding_name(*encoding) : "Windows-1251 or KOI8-R";
    text += ": run " + fix_command_text(path);
  }
  text += '\n';
  return text;
}

}  // namespace zachet::cli
