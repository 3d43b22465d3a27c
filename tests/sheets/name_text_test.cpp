#include "sheets/name_text.h"

#include <gtest/gtest.h>

#include "console/cp866.h"

namespace zachet::sheets {
namespace {

TEST(NameText, LookupAgreesWithTheConsoleOnEveryCodePointOfTheBasicPlane) {
  for (char32_t cp = 0; cp <= 0x10000; ++cp) {
    if (cp866_byte_of(cp) != console::cp866_from_unicode(cp)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
      return;
    }
  }
  EXPECT_EQ(cp866_byte_of(U'\U0001F600'), std::nullopt);
  EXPECT_EQ(cp866_byte_of(0x10FFFF), std::nullopt);
}

TEST(NameText, EveryByteAReadNameCanHoldComesBackFromItsGlyph) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte)
    if (byte != '\r') every.push_back(static_cast<char>(byte));
  std::string back = "kept ";
  const NameDecoding decoded = append_cp866_name(back, console::utf8_from_cp866(every));
  EXPECT_EQ(decoded.fault, NameFault::none);
  EXPECT_EQ(back, "kept " + every);  // appended, not replaced
}

TEST(NameText, RefusesWhatNoNameHolds) {
  const struct {
    std::string utf8;
    NameFault fault;
    char32_t code_point;
  } cases[] = {
      {"A\xC0\x80", NameFault::not_utf8, 0},     // an overlong zero byte
      {"\xC1\x81", NameFault::not_utf8, 0},      // an overlong 'A'
      {"\xE0\x80\xAF", NameFault::not_utf8, 0},  // an overlong '/'
      {"\x80", NameFault::not_utf8, 0},          // a continuation alone
      {"\xD0", NameFault::not_utf8, 0},          // cut short
      {"\xD0"
       "A",
       NameFault::not_utf8, 0},                          // no continuation
      {"\xED\xA0\x80", NameFault::not_utf8, 0},          // a surrogate
      {"\xF4\x90\x80\x80", NameFault::not_utf8, 0},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", NameFault::not_utf8, 0},  // five bytes
      {"\xE2\x82\xAC", NameFault::no_cp866_byte, 0x20AC},
      {"\xF0\x9F\x98\x80", NameFault::no_cp866_byte, 0x1F600},
      {"a\tb", NameFault::no_cp866_byte, 0x09},
      {"a\nb", NameFault::no_cp866_byte, 0x0A},
      {"a\rb", NameFault::no_cp866_byte, 0x0D},
      {"a\x7F", NameFault::no_cp866_byte, 0x7F},
      {std::string("a\0b", 3), NameFault::no_cp866_byte, 0},
      {"\xE2\x99\xAA", NameFault::carriage_return, 0x266A},  // the glyph of 0x0D
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    const NameDecoding decoded = append_cp866_name(out, c.utf8);
    EXPECT_EQ(decoded.fault, c.fault);
    EXPECT_EQ(decoded.code_point, c.code_point);
  }
}

}  // namespace
}  // namespace zachet::sheets
