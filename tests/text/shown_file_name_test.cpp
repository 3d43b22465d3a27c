#include "text/shown_file_name.h"

#include <gtest/gtest.h>

#include <string_view>

#include "text/cp866.h"

namespace zachet::text {
namespace {

// A file name keeps its UTF-8 but never a byte that acts on a terminal:
// each byte of a control character, or of what is no UTF-8, is its glyph.
TEST(ShownFileName, AFileNameIsShownWithItsControlsAsGlyphs) {
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"db.txt", "db.txt"},
      {"\xD0\x91\xD0\xB0\xD0\xB7\xD0\xB0/db.txt", "\xD0\x91\xD0\xB0\xD0\xB7\xD0\xB0/db.txt"},
      {"\x1B]0;PWNED\x07", "\u2190]0;PWNED\u2022"},  // OSC setting the title, BEL
      {"a\rb\nc\td", "a\u266Ab\u25D9c\u25CBd"},
      {"\x7F", "\u2302"},
      {"\xC2\x9B"
       "2J",
       "\u252C\u042B"
       "2J"},  // CSI as UTF-8 (C1)
      {"\x9B"
       "2J",
       "\u042B"
       "2J"},  // CSI as one byte, no UTF-8
      {"\x80\xAB\xEC\xE4\xA0.txt", "\u0410\u043B\u044C\u0444\u0430.txt"},  // a CP866 name
      {"\xD0", "\u2568"},                                                  // cut short
      {"\xC2\xA0", "\xC2\xA0"},  // the first code point past the controls
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8_from_cp866(c.name));
    EXPECT_EQ(shown_file_name(c.name), c.shown);
  }
}

}  // namespace
}  // namespace zachet::text
