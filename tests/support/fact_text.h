#pragma once

#include <string>
#include <string_view>

namespace zachet::testing {

// One line of db.txt as a user's file holds it, written out by hand rather
// than by the program's own formatter.
inline std::string fact_text(std::string_view debtor, long sum, std::string_view creditor) {
  std::string line = "db_dan(\"";
  line += debtor;
  line += "\",";
  line += std::to_string(sum);
  line += ",\"";
  line += creditor;
  line += "\")\r\n";
  return line;
}

// A debt of 5, for ledgers whose sums do not matter.
inline std::string fact_of(std::string_view debtor, std::string_view creditor) {
  return fact_text(debtor, 5, creditor);
}

}  // namespace zachet::testing
