#include "ledger/check_findings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ledger/firm_matching.h"

namespace zachet::ledger {
namespace {

// A debt as a check takes it: names, amount, line.
struct SeenDebt {
  std::string debtor;
  amount sum;
  std::string creditor;
};

// The warnings of that kind of the debts, one a line from 1, found on `threads`.
// With `names`, the firms' names by number too.
std::vector<LineWarning> warnings_found(const std::vector<SeenDebt>& debts, std::size_t threads,
                                        WarningKind kind,
                                        std::vector<std::string>* names = nullptr) {
  CheckFindings found;
  const auto firm = [&](const std::string& name, std::size_t line, std::size_t column) {
    return found.take_firm(name, FirmNames::hash(name), line, column,
                           [&] { return folded_name_hash(name); });
  };
  for (std::size_t i = 0; i < debts.size(); ++i) {
    const FirmId debtor = firm(debts[i].debtor, i + 1, CheckFindings::kDebtorColumn);
    const FirmId creditor = firm(debts[i].creditor, i + 1, 20);
    found.take_debt(debtor, creditor, debts[i].sum, i + 1, 20);
  }
  found.finish(EncodingGuess(), threads);
  if (names)
    for (std::uint32_t f = 0; f < found.names().size(); ++f)
      names->emplace_back(found.names().text(FirmId{f}));
  std::vector<LineWarning> of_kind;
  for (const LineWarning& warning : found.warnings())
    if (warning.kind == kind) of_kind.push_back(warning);
  return of_kind;
}

std::vector<LineWarning> repeats_found(const std::vector<SeenDebt>& debts, std::size_t threads) {
  return warnings_found(debts, threads, WarningKind::same_debt_twice);
}

// Each repeat names the first line of its debtor, creditor and amount, in
// file order, on one thread and on several.
TEST(CheckFindingsRepeats, NameTheFirstLineOfTheSameDebt) {
  const std::vector<SeenDebt> debts = {
      {"A", 1, "B"}, {"A", 2, "B"}, {"B", 1, "A"}, {"A", 1, "B"},
      {"A", 1, "C"}, {"A", 2, "B"}, {"A", 1, "B"}, {"C", -1, "C"},
  };
  for (const std::size_t threads : {1, 2, 7}) {
    const std::vector<LineWarning> repeats = repeats_found(debts, threads);
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // line, first line
    for (const LineWarning& warning : repeats) lines.emplace_back(warning.line, warning.other_line);
    EXPECT_EQ(lines, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 1}, {6, 2}, {7, 1}}))
        << threads << " threads";
  }
}

// Many debts among a few firms and amounts, and enough among many that a
// share is looked through in several buckets: the shares of the hash find
// what the sorts of one thread find, warning for warning.
TEST(CheckFindingsRepeats, SharesFindWhatOneThreadFinds) {
  std::mt19937 random(2727);
  const struct {
    int firms;
    int debts;
  } cases[] = {{1, 5000}, {3, 5000}, {40, 5000}, {300, 60000}};
  for (const auto [firms, count] : cases) {
    std::vector<SeenDebt> debts;
    for (int i = 0; i < count; ++i) {
      std::string debtor = "F";
      debtor += std::to_string(random() % static_cast<unsigned>(firms));
      std::string creditor = "F";
      creditor += std::to_string(random() % static_cast<unsigned>(firms));
      debts.push_back({debtor, static_cast<amount>(static_cast<int>(random() % 7) - 3), creditor});
    }
    const std::vector<LineWarning> one = repeats_found(debts, 1);
    EXPECT_FALSE(one.empty());
    for (const std::size_t threads : {2, 3, 7})
      EXPECT_EQ(repeats_found(debts, threads), one) << firms << " firms, " << threads << " threads";
  }
}

// A name that folds as an earlier firm's is warned of where it first
// stands, naming that firm and its line, on one thread and on several.
TEST(CheckFindingsNearNames, NameTheFirstFirmThatFoldsAlike) {
  const std::vector<SeenDebt> debts = {
      {"Acme", 1, "B"},
      {"b", 2, "ACME"},
      {"Acme", 3, " acme "},
      {"C", 4, "c "},
  };
  for (const std::size_t threads : {1, 2, 7}) {
    // line, column, the firm's name, the earlier one's, its line
    std::vector<std::tuple<std::size_t, std::size_t, std::string, std::string, std::size_t>> seen;
    std::vector<std::string> names;
    for (const LineWarning& warning :
         warnings_found(debts, threads, WarningKind::similar_names, &names))
      seen.emplace_back(warning.line, warning.column, names[warning.firm.index],
                        names[warning.other_firm.index], warning.other_line);
    EXPECT_EQ(
        seen,
        (std::vector<std::tuple<std::size_t, std::size_t, std::string, std::string, std::size_t>>{
            {2, 9, "b", "B", 1},
            {2, 20, "ACME", "Acme", 1},
            {3, 20, " acme ", "Acme", 1},
            {4, 20, "c ", "C", 4}}))
        << threads << " threads";
  }
}

// Many firms whose names fold alike in turns, a few and enough that a
// share is looked through in several buckets: the shares find what one
// thread finds, warning for warning.
TEST(CheckFindingsNearNames, SharesFindWhatOneThreadFinds) {
  static const char* const kForms[] = {"Firm", "FIRM", "firm ", " Firm", "fIrM"};
  std::mt19937 random(2728);
  const struct {
    unsigned numbers;
    int debts;
  } cases[] = {{300, 5000}, {20000, 40000}};
  for (const auto [numbers, count] : cases) {
    std::vector<SeenDebt> debts;
    for (int i = 0; i < count; ++i) {
      std::string debtor = kForms[random() % std::size(kForms)];
      debtor += std::to_string(random() % numbers);
      std::string creditor = kForms[random() % std::size(kForms)];
      creditor += std::to_string(random() % numbers);
      debts.push_back({debtor, 1, creditor});
    }
    const std::vector<LineWarning> one = warnings_found(debts, 1, WarningKind::similar_names);
    EXPECT_FALSE(one.empty());
    for (const std::size_t threads : {2, 3, 7})
      EXPECT_EQ(warnings_found(debts, threads, WarningKind::similar_names), one)
          << numbers << " numbers, " << threads << " threads";
  }
}

}  // namespace
}  // namespace zachet::ledger
