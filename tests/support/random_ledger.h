#pragma once

#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace zachet::testing {

// A small random ledger of firms 0..firms-1, each debt {debtor, sum,
// creditor}, with the start and the limit of a search on it: cycles, self
// debts, zero and negative amounts, and (`repeats` tenths of the debts of
// each kind) identical and parallel debts; at most `most_debts` debts.
struct RandomLedger {
  int firms = 0;
  std::vector<std::array<int, 3>> debts;
  int start = 0;
  int limit = 0;
};

inline RandomLedger random_ledger(std::mt19937& random, int repeats, unsigned most_debts = 15) {
  RandomLedger made;
  made.firms = 2 + static_cast<int>(random() % 7);
  const int debt_count = static_cast<int>(random() % (most_debts + 1));
  std::vector<std::array<int, 3>>& debts = made.debts;
  for (int i = 0; i < debt_count; ++i) {
    const int kind = static_cast<int>(random() % 10);
    if (kind < repeats && !debts.empty()) {
      debts.push_back(debts[random() % debts.size()]);  // an identical debt
    } else if (kind < 2 * repeats && !debts.empty()) {
      auto parallel = debts[random() % debts.size()];  // the same pair, another amount
      parallel[1] = static_cast<int>(random() % 200) - 50;
      debts.push_back(parallel);
    } else {
      const int from = static_cast<int>(random() % static_cast<unsigned>(made.firms));
      const int to = kind == 2 * repeats
                         ? from
                         : static_cast<int>(random() % static_cast<unsigned>(made.firms));
      debts.push_back({from, static_cast<int>(random() % 200) - 50, to});
    }
  }
  made.start = static_cast<int>(random() % static_cast<unsigned>(made.firms));
  made.limit = static_cast<int>(random() % 300) - 60;
  return made;
}

// What the lines of a ledger file written from a RandomLedger are made of.
struct LedgerLines {
  std::span<const char* const> names;  // each firm's, picked at random
  std::span<const char* const> tails;  // after a fact, one at random
  std::span<const char* const> bad;    // a line that breaks a rule, in place of a fact
  unsigned bad_one_in = 40;            // how often a line is bad
  unsigned mark_one_in = 0;            // how often the file begins with a byte-order mark; 0: never
};

// A ledger file of `made`'s debts, one fact a line, ended by LF or CR LF,
// the last line now and then without its end.
inline std::string random_ledger_file(std::mt19937& random, const RandomLedger& made,
                                      const LedgerLines& lines) {
  std::vector<std::size_t> names(static_cast<std::size_t>(made.firms));
  for (std::size_t& name : names) name = random() % lines.names.size();
  std::string text;
  if (lines.mark_one_in != 0 && random() % lines.mark_one_in == 0) text += "\xEF\xBB\xBF";
  for (const auto& [debtor, sum, creditor] : made.debts) {
    if (random() % lines.bad_one_in == 0) {
      text += lines.bad[random() % lines.bad.size()];
    } else {
      text += "db_dan(\"";
      text += lines.names[names[static_cast<std::size_t>(debtor)]];
      text += "\",";
      text += std::to_string(sum);
      text += ",\"";
      text += lines.names[names[static_cast<std::size_t>(creditor)]];
      text += "\")";
      text += lines.tails[random() % lines.tails.size()];
    }
    text += random() % 2 == 0 ? "\r\n" : "\n";
  }
  if (!text.empty() && random() % 3 == 0) text.pop_back();  // no end to the last line
  return text;
}

}  // namespace zachet::testing
