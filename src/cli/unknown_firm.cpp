#include "cli/unknown_firm.h"

#include "console/cp866.h"
#include "ledger/firm_matching.h"

namespace zachet::cli {

std::string unknown_firm_line(const ledger::FirmNames& names, std::string_view debtor,
                              std::string_view path) {
  std::string text = "zachet: no firm named \"";
  text += console::utf8_from_cp866(debtor);
  text += "\" in ";
  text += console::shown_file_name(path);
  const char* before = "; near names: \"";
  for (const ledger::FirmId near : ledger::near_firm_names(names, debtor)) {
    text += before;
    text += console::utf8_from_cp866(names.text(near));
    text += '"';
    before = ", \"";
  }
  text += '\n';
  return text;
}

}  // namespace zachet::cli
