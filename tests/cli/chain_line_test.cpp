/*
 * Feeds read_chain_line tables of tab-separated lines and compares the optional number, the
 * optional sum and the names it splits off, or the exact problem when it refuses a line. Good rows
 * and refused rows have a test each.
 */
#include "cli/chain_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zachet::cli {
namespace {

TEST(ChainLine, ReadsTheLinesTheCommandsPrint) {
  // Leading numbers are taken off only while two names remain: in 5, 12, A the 5 is the sum, but
  // taking 12 as well would leave A alone. One leading number is the sum; it takes two to give a
  // chain number.
  const struct {
    std::string text;
    std::optional<std::int64_t> number;
    std::optional<ledger::amount> sum;
    std::vector<std::string> names;
  } cases[] = {
      {"1\t50\tФобос\tДельта\tАльфа\n", 1, 50, {"Фобос", "Дельта", "Альфа"}},  // list's
      {"50\tФобос\tАльфа", std::nullopt, 50, {"Фобос", "Альфа"}},              // best's
      {"Фобос\tАльфа", std::nullopt, std::nullopt, {"Фобос", "Альфа"}},        // names alone
      {"-7\t-32768\tB\tA", -7, -32768, {"B", "A"}},
      {"007\tB\tA", std::nullopt, 7, {"B", "A"}},
      // A name that is a number stands behind the sum; two fields are names.
      {"5\t12\tA", std::nullopt, 5, {"12", "A"}},
      {"12\tA", std::nullopt, std::nullopt, {"12", "A"}},
      {"12\t13", std::nullopt, std::nullopt, {"12", "13"}},
      // Names as they are: blanks, a "+", an empty name.
      {" 5\tA", std::nullopt, std::nullopt, {" 5", "A"}},
      {"+5\tB\tA", std::nullopt, std::nullopt, {"+5", "B", "A"}},
      {"5\t\tA", std::nullopt, 5, {"", "A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto line = read_chain_line(c.text);
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(line->number, c.number);
    EXPECT_EQ(line->sum, c.sum);
    EXPECT_EQ(line->names, c.names);
  }
}

TEST(ChainLine, RefusesWhatIsNoChain) {
  // The sum must fit 16 bits, the number 64: twenty nines overflow even those.
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "a chain has at least two firms"},
      {"Альфа", "a chain has at least two firms"},
      {"\n", "a chain has at least two firms"},
      {"40000\tB\tA", "its sum is outside -32768..32767"},
      {"1\t-32769\tB\tA", "its sum is outside -32768..32767"},
      {"99999999999999999999\t5\tB\tA", "its number is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto line = read_chain_line(c.text);
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error(), c.problem);
  }
}

}  // namespace
}  // namespace zachet::cli
