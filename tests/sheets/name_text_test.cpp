/*
 * Checks append_cp866_name, which appends the CP866 bytes of a UTF-8 text to a string and reports
 * a fault, with its code point, for a text it refuses. The first test takes its expected answers
 * from text::cp866_from_unicode, the second goes round through text::utf8_from_cp866, and the
 * third uses a table of refused texts. The tests share no state, and each output string starts
 * anew.
 */
#include "sheets/name_text.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace zachet::sheets {
namespace {

// Each character of the basic plane alone, through the fast path for two
// bytes of UTF-8 and the general one: its byte, or the fault for it.
TEST(NameText, EveryCodePointOfTheBasicPlaneGivesItsByteOrAFault) {
  // Three bytes are enough because the loop stays below 0x10000: U+20AC becomes E2 82 AC.
  const auto utf8_of = [](char32_t cp) {
    std::string s;
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
  };
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates are no UTF-8
    const auto byte = text::cp866_from_unicode(cp);
    // The carriage return byte is a fault of its own: U+266A has a CP866 byte, but that byte is
    // 0x0D.
    const NameFault fault = !byte           ? NameFault::no_cp866_byte
                            : *byte == '\r' ? NameFault::carriage_return
                                            : NameFault::none;
    std::string out;
    const NameDecoding decoded = append_cp866_name(out, utf8_of(cp));
    const std::string expected =
        fault == NameFault::none ? std::string(1, static_cast<char>(*byte)) : "";
    // The code point is compared only on a fault, so a success may leave any value there.
    if (decoded.fault != fault || out != expected ||
        (fault != NameFault::none && decoded.code_point != cp)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
      // Stopping at the first mismatch keeps one broken range from reporting thousands of
      // failures.
      return;
    }
  }
}

TEST(NameText, EveryByteAReadNameCanHoldComesBackFromItsGlyph) {
  std::string every;
  // Zero and 0x0D are left out because the name decoder refuses both. The counter is an int, since
  // an 8-bit one could never reach 256.
  for (int byte = 1; byte < 256; ++byte)
    if (byte != '\r') every.push_back(static_cast<char>(byte));
  std::string back = "kept ";
  const NameDecoding decoded = append_cp866_name(back, text::utf8_from_cp866(every));
  EXPECT_EQ(decoded.fault, NameFault::none);
  EXPECT_EQ(back, "kept " + every);  // appended, not replaced
}

TEST(NameText, RefusesWhatNoNameHolds) {
  const struct {
    std::string utf8;
    NameFault fault;
    // Zero for text that is not UTF-8, but also for the row with a real zero character, so the
    // fault must tell the two apart.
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
