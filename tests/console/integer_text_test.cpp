/*
 * Pins parse_integer_text against one table at two widths, and integer_text at the 16-bit limits.
 * Spaces around the number and a leading minus are accepted, while a plus sign, a tab, inner
 * blanks or an out-of-range value give nullopt.
 */
#include "console/integer_text.h"

#include <gtest/gtest.h>

namespace zachet::console {
namespace {

// One grammar in two widths: the amount's 16 bits, a chain number's 32.
TEST(IntegerText, Grammar) {
  constexpr std::nullopt_t none = std::nullopt;
  const struct {
    const char* text;
    std::optional<std::int16_t> value;
    // Differs from value only where the number fits 32 bits but not 16: 40000 is nullopt there and
    // 40000 here.
    std::optional<std::int32_t> value32;
  } cases[] = {
      {"12", 12, 12},
      {"  12  ", 12, 12},
      {"-0", 0, 0},
      {"007", 7, 7},
      {"-5", -5, -5},
      {"32767", 32767, 32767},
      {"-32768", -32768, -32768},
      {" -12", -12, -12},
      {"", none, none},
      {"   ", none, none},
      {"+5", none, none},
      {"12x", none, none},
      {"x12", none, none},
      {"32768", none, 32768},
      {"-32769", none, -32769},
      {" 40000 ", none, 40000},
      {"65537", none, 65537},
      {"2147483647", none, 2147483647},
      {"-2147483648", none, -2147483647 - 1},
      {"2147483648", none, none},
      {"-2147483649", none, none},
      {"4294967297", none, none},  // never wraps round to 1
      {"\t12", none, none},
      {"12\t", none, none},
      {"-", none, none},
      {"- 5", none, none},
      {"1 2", none, none},
      {"--5", none, none},
      {"99999999999999999999", none, none},
  };
  for (const auto& c : cases) {
    // Without a template argument the result is 16 bits wide, so 65537 must give nullopt and not
    // 1, its low 16 bits.
    EXPECT_EQ(parse_integer_text(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parse_integer_text<std::int32_t>(c.text), c.value32) << '"' << c.text << '"';
  }
}

TEST(IntegerText, Writing) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(-5), "-5");
  EXPECT_EQ(integer_text(32767), "32767");
  EXPECT_EQ(integer_text(-32768), "-32768");
}

}  // namespace
}  // namespace zachet::console
