#include "cli/unknown_firm.h"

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
  const char* before = "; near names: \"";
  for (const ledger::FirmId near : ledger::near_firm_names(names, debtor)) {
    text += before;
    text += text::utf8_from_cp866(names.text(near));
    text += '"';
    before = ", \"";
  }
  text += '\n';
  return text;
}

}  // namespace zachet::cli
