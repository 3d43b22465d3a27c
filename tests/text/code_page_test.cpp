/*
 * Checks how an encoding is found from a typed name, which character each code page gives a byte,
 * and which typographic characters have a plain ASCII form. The first two tests walk tables of
 * cases, with a trace that tells which case failed. The tests share no state and can run in any
 * order.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include "text/plain_form.h"

namespace zachet::text {
namespace {

// Letter case and the separator must not matter: "KOI8_R" and "koi8-r" are the same encoding. An
// unknown or empty name gives nullopt, not some default encoding.
TEST(CodePage, NamesAsUsersTypeThem) {
  const struct {
    const char* name;
    std::optional<Encoding> encoding;
  } cases[] = {
      {"utf-8", Encoding::utf8},
      {"UTF8", Encoding::utf8},
      {"windows-1251", Encoding::windows_1251},
      {"CP1251", Encoding::windows_1251},
      {"koi8-r", Encoding::koi8_r},
      {"KOI8_R", Encoding::koi8_r},
      {"cp866", Encoding::cp866},
      {"IBM866", Encoding::cp866},
      {"latin1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoding_from_name(c.name), c.encoding);
  }
  // The way back has one spelling, whichever alias was typed.
  EXPECT_EQ(encoding_name(Encoding::windows_1251), "Windows-1251");
  EXPECT_EQ(encoding_name(Encoding::koi8_r), "KOI8-R");
}

// Bytes whose characters differ between the code pages, as their
// published tables give them.
TEST(CodePage, EachByteItsCharacter) {
  const struct {
    Encoding encoding;
    unsigned char byte;
    char32_t code_point;
  } cases[] = {
      {Encoding::windows_1251, 0xC0, U'\u0410'},  // А
      {Encoding::windows_1251, 0xFF, U'\u044F'},  // я
      {Encoding::windows_1251, 0xA8, U'\u0401'},  // Ё
      {Encoding::windows_1251, 0xB8, U'\u0451'},  // ё
      {Encoding::windows_1251, 0xAB, U'\u00AB'},  // «
      {Encoding::windows_1251, 0x97, U'\u2014'},  // —
      {Encoding::windows_1251, 0xB9, U'\u2116'},  // №
      {Encoding::windows_1251, 0x98, 0},          // unassigned
      {Encoding::koi8_r, 0xE1, U'\u0410'},        // А
      {Encoding::koi8_r, 0xC1, U'\u0430'},        // а
      {Encoding::koi8_r, 0xB3, U'\u0401'},        // Ё
      {Encoding::koi8_r, 0xA3, U'\u0451'},        // ё
      {Encoding::koi8_r, 0x80, U'\u2500'},        // box drawing
      {Encoding::cp866, 0x80, U'\u0410'},         // А
      {Encoding::cp866, 0xF1, U'\u0451'},         // ё
      {Encoding::cp866, 0x09, U'\t'},             // a control byte as itself, not its glyph
      {Encoding::cp866, 0x1A, U'\x1A'},
  };
  for (const auto& c : cases) {
    // As an int the byte is printed as a number, not as a raw character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    // An unassigned byte is expected as 0, which can't be mistaken for a character: only byte 0
    // itself also maps to 0.
    EXPECT_EQ(code_points_of(c.encoding)[c.byte], c.code_point);
  }
  // The lower half is plain ASCII in all three, control bytes included, so only bytes from 0x80 up
  // depend on the encoding.
  for (const Encoding e : {Encoding::cp866, Encoding::windows_1251, Encoding::koi8_r})
    for (unsigned b = 0; b < 0x80; ++b) EXPECT_EQ(code_points_of(e)[b], b);
}

// The plain form is a string because it can be longer than the one character it replaces, as the
// ellipsis is. nullopt means there is none, for a letter as well as for a symbol.
TEST(PlainForm, QuotesDashesAndTheEllipsisOnly) {
  EXPECT_EQ(plain_form(U'\u00AB'), "\"");
  EXPECT_EQ(plain_form(U'\u201C'), "\"");
  EXPECT_EQ(plain_form(U'\u2019'), "'");
  EXPECT_EQ(plain_form(U'\u2013'), "-");
  EXPECT_EQ(plain_form(U'\u2014'), "-");
  EXPECT_EQ(plain_form(U'\u2026'), "...");
  EXPECT_EQ(plain_form(U'\u20AC'), std::nullopt);  // € is no typography
  EXPECT_EQ(plain_form(U'\u0410'), std::nullopt);
}

}  // namespace
}  // namespace zachet::text
