#pragma once

#include <string>

#include "support/fact_text.h"

namespace zachet::testing {

// Every one of `firms` firms F0, F1, ... owes every other and Z, who owes
// nothing: far more chains than could ever be listed, so only a failed
// write or a stop ends a listing of them.
inline std::string complete_ledger(int firms) {
  const auto name = [](int i) {
    std::string text = "F";
    text += std::to_string(i);
    return text;
  };
  std::string file;
  for (int i = 0; i < firms; ++i) {
    for (int j = 0; j < firms; ++j)
      if (i != j) file += fact_text(name(i), 100, name(j));
    file += fact_text(name(i), 100, "Z");
  }
  return file;
}

}  // namespace zachet::testing
