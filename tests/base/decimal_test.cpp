/*
 * Checks the two decimal readers and the appending writer. A reader takes a text's begin and end
 * pointers and a value to fill, and returns where the number stopped, or null; read_with turns
 * that into an optional Read, so one comparison covers length and value. The table settles what
 * read_decimal does, and the exhaustive test then uses read_decimal as the yardstick for
 * read_short_decimal.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zachet::base {
namespace {

struct Read {
  std::size_t length;
  std::int16_t value;
  friend bool operator==(const Read&, const Read&) = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << r.value << " in " << r.length << " bytes";
}

// No text tried here spells 4242, so a refused text that still wrote its number would show.
constexpr std::int16_t kUntouched = 4242;

// What a reader makes of `text`; a refused text must leave the value alone.
template <typename Reader>
std::optional<Read> read_with(Reader reader, std::string_view text) {
  std::int16_t value = kUntouched;
  const char* const end = reader(text.data(), text.data() + text.size(), value);
  if (end == nullptr) {
    EXPECT_EQ(value, kUntouched) << '"' << text << '"';
    return std::nullopt;
  }
  return Read{static_cast<std::size_t>(end - text.data()), value};
}

constexpr auto kRead = read_decimal<std::int16_t>;
constexpr auto kReadShort = read_short_decimal<std::int16_t, 5>;

TEST(Decimal, ReadsTheNumberAtTheStart) {
  const struct {
    std::string_view text;
    std::optional<Read> read;
  } cases[] = {
      {"0", Read{1, 0}},
      {"-0", Read{2, 0}},
      {"007", Read{3, 7}},
      {"12ab", Read{2, 12}},
      {"5,\"B\")", Read{1, 5}},
      {"32767", Read{5, 32767}},
      {"-32768", Read{6, -32768}},
      {"0000000000000000000000032767", Read{28, 32767}},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"--5", std::nullopt},
      {"- 5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_with(kRead, c.text), c.read) << '"' << c.text << '"';
}

// Every text of up to seven bytes from the bytes that matter: the short
// read is the read of the text cut after its first five digits.
TEST(Decimal, TheShortReadStopsAfterItsDigits) {
  // The digits can spell 32767 and 32768, the two sides of the int16_t limit, and 0 gives leading
  // zeros. Seven bytes leave room for a sign, five digits and one byte past them.
  constexpr std::string_view kBytes = "-023678x";
  std::string text;
  int disagreements = 0;
  auto check = [&] {
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    // The sign is not one of the five digits, so it moves the cut by one: -327680 is cut to
    // -32768, which still fits.
    const std::string_view cut = std::string_view(text).substr(0, sign + 5);
    const std::optional<Read> expected = read_with(kRead, cut);
    const std::optional<Read> got = read_with(kReadShort, text);
    // All disagreements are counted, but only the first five are printed, as about 2.4 million
    // texts are tried.
    if (got != expected && ++disagreements <= 5)
      ADD_FAILURE() << '"' << text << "\": short read " << testing::PrintToString(got)
                    << ", read of \"" << cut << "\" " << testing::PrintToString(expected);
  };
  auto extend = [&](auto& self, std::size_t length) -> void {
    // Checking before the length test covers the empty text and the seven-byte ones too.
    check();
    if (length == 7) return;
    for (const char byte : kBytes) {
      text.push_back(byte);
      self(self, length + 1);
      text.pop_back();
    }
  };
  extend(extend, 0);
  EXPECT_EQ(disagreements, 0);
}

TEST(Decimal, AppendsDigits) {
  const struct {
    long value;
    const char* text;
  } cases[] = {
      {0, "x=0"},
      {7, "x=7"},
      {-5, "x=-5"},
      {32767, "x=32767"},
      {-32768, "x=-32768"},
      {std::numeric_limits<long>::max(), "x=9223372036854775807"},
      {std::numeric_limits<long>::min(), "x=-9223372036854775808"},
  };
  for (const auto& c : cases) {
    std::string out = "x=";
    append_decimal(out, c.value);
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  append_decimal(out, std::numeric_limits<std::int16_t>::min());
  // The second number must follow what the first left in the string: -32768, then 2^64 - 1.
  append_decimal(out, std::numeric_limits<unsigned long>::max());
  EXPECT_EQ(out, "-3276818446744073709551615");
}

}  // namespace
}  // namespace zachet::base
