// The program reads an integer by three grammars on the one core of
// base/decimal.h: the dialogue's typed integer, the error number a line of
// the message file begins with, and the ledger's amount. They differ on
// purpose; each row says what each of them makes of one text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/error_numbers.h"
#include "console/integer_text.h"
#include "ledger/fact_line.h"
#include "program/message_file.h"
#include "support/error_number.h"

namespace zachet {
namespace {

struct Amount {
  std::uint16_t error;
  ledger::amount sum;
  friend bool operator==(const Amount&, const Amount&) = default;
};

std::ostream& operator<<(std::ostream& out, const Amount& a) {
  return a.error ? out << "error " << a.error : out << a.sum;
}

constexpr Amount sum(ledger::amount value) {
  return {0, value};
}
constexpr Amount refused(std::uint16_t error) {
  return {error, 0};
}

// The amount of a fact line holding `text` between its names, by the rules;
// the loader's fast path must agree.
Amount ledger_amount(const std::string& text) {
  const std::string line = "db_dan(\"A\"," + text + ",\"B\")";
  ledger::ParsedFact slow;
  ledger::ParsedFact fast;
  const std::uint16_t error =
      testing::error_number(ledger::parse_fact_line_by_the_rules(line, slow));
  EXPECT_EQ(testing::error_number(ledger::parse_fact_line(line, fast)), error) << line;
  if (error != 0) return refused(error);
  EXPECT_EQ(fast.sum, slow.sum) << line;
  return sum(slow.sum);
}

TEST(IntegerGrammars, EachReadsTheSameTextItsOwnWay) {
  constexpr auto none = std::nullopt;
  const struct {
    std::string text;
    std::optional<int> dialogue;
    std::optional<int> message;
    Amount ledger;
  } cases[] = {
      {"5", 5, 5, sum(5)},
      {"007", 7, 7, sum(7)},
      {"-0", 0, 0, sum(0)},
      {"-5", -5, none, sum(-5)},
      {"32767", 32767, 32767, sum(32767)},
      {"-32768", -32768, none, sum(-32768)},
      {"32768", none, 32768, refused(errors::kBadAmount)},
      {"65535", none, 65535, refused(errors::kBadAmount)},
      {"65536", none, none, refused(errors::kBadAmount)},
      {"-65536", none, none, refused(errors::kBadAmount)},
      {"000005", 5, 5, sum(5)},  // six digits: past the loader's fast path
      {"-000005", -5, none, sum(-5)},
      {"0000000000000000000032767", 32767, 32767, sum(32767)},
      {"99999999999999999999", none, none, refused(errors::kBadAmount)},
      {" 5", 5, 5, sum(5)},
      {"5 ", 5, 5, refused(errors::kNoSeparator)},
      {" -5 ", -5, none, refused(errors::kNoSeparator)},
      {"\r5", none, none, sum(5)},  // a carriage return in a fact line is a blank
      {"\t5", none, none, refused(errors::kBadAmount)},
      {"5x", none, 5, refused(errors::kNoSeparator)},
      {"1 2", none, 1, refused(errors::kNoSeparator)},
      {"+5", none, none, refused(errors::kBadAmount)},
      {"-", none, none, refused(errors::kBadAmount)},
      {"- 5", none, none, refused(errors::kBadAmount)},
      {"--5", none, none, refused(errors::kBadAmount)},
      {"", none, none, refused(errors::kBadAmount)},
      {" ", none, none, refused(errors::kBadAmount)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    EXPECT_EQ(std::optional<int>(console::parse_integer_text(c.text)), c.dialogue);
    EXPECT_EQ(std::optional<int>(program::leading_error_number(c.text)), c.message);
    if (c.message) {  // the lookup finds the line by that number
      EXPECT_NE(program::find_message(c.text + "\n", static_cast<std::uint16_t>(*c.message)),
                "No error messages");
    }
    EXPECT_EQ(ledger_amount(c.text), c.ledger);
  }
}

}  // namespace
}  // namespace zachet
