#include "console/integer_text.h"

#include <gtest/gtest.h>

namespace zachet::console {
namespace {

TEST(IntegerText, Grammar) {
  const struct {
    const char* text;
    std::optional<std::int16_t> value;
  } cases[] = {
      {"12", 12},
      {"  12  ", 12},
      {"-0", 0},
      {"007", 7},
      {"-5", -5},
      {"32767", 32767},
      {"-32768", -32768},
      {" -12", -12},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+5", std::nullopt},
      {"12x", std::nullopt},
      {"x12", std::nullopt},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"\t12", std::nullopt},
      {"12\t", std::nullopt},
      {"-", std::nullopt},
      {"- 5", std::nullopt},
      {"1 2", std::nullopt},
      {"--5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_integer_text(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntegerText, Writing) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(-5), "-5");
  EXPECT_EQ(integer_text(32767), "32767");
  EXPECT_EQ(integer_text(-32768), "-32768");
}

}  // namespace
}  // namespace zachet::console
