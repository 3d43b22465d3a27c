#include "console/terminal_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zachet::console {
namespace {

namespace fs = std::filesystem;

// The character set the terminal's locale ends with for these settings, as
// open() takes it: LC_ALL from the environment, then the character type.
std::string character_set_for(const char* lang, const char* messages = nullptr) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::setenv("LANG", lang, 1);
  if (messages != nullptr)
    ::setenv("LC_MESSAGES", messages, 1);
  else
    ::unsetenv("LC_MESSAGES");
  const bool taken = std::setlocale(LC_ALL, "") != nullptr;
  settle_character_type(taken);
  std::string set = nl_langinfo(CODESET);
  std::setlocale(LC_ALL, "C");
  return set;
}

class TerminalLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 here";
    std::setlocale(LC_ALL, "C");
    std::string pattern = (fs::temp_directory_path() / "zachet-locale-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::unsetenv("LOCPATH");
    ::unsetenv("LC_MESSAGES");
    std::setlocale(LC_ALL, "C");
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // A KOI8-R locale of this test's own, found through LOCPATH.
  bool make_koi8_r() {
    const fs::path made = dir_ / "ru_RU.KOI8-R";
    const std::string command = "localedef -i ru_RU -f KOI8-R '" + made.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(made)) return false;
    ::setenv("LOCPATH", dir_.c_str(), 1);
    return true;
  }

  fs::path dir_;
};

TEST_F(TerminalLocale, WithoutCyrillicTheCharacterTypeIsUtf8) {
  // ru_RU.UTF-8 is not generated here (nor on many servers).
  for (const char* lang : {"C", "POSIX", "", "ru_RU.UTF-8", "xx_YY.UTF-8", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(character_set_for(lang), "UTF-8");
  }
}

TEST_F(TerminalLocale, AGeneratedKoi8RLocaleStays) {
  if (!make_koi8_r()) GTEST_SKIP() << "localedef cannot make ru_RU.KOI8-R here";
  EXPECT_EQ(character_set_for("ru_RU.KOI8-R"), "KOI8-R");
  // Another category the system lacks fails the whole; the character type
  // as the environment names it is still taken.
  EXPECT_EQ(character_set_for("ru_RU.KOI8-R", "xx_YY.UTF-8"), "KOI8-R");
}

TEST(NoColour, SetAndNotEmpty) {
  EXPECT_FALSE(no_colour_asked(nullptr));
  EXPECT_FALSE(no_colour_asked(""));
  EXPECT_TRUE(no_colour_asked("1"));
  EXPECT_TRUE(no_colour_asked("0"));  // any value at all
}

}  // namespace
}  // namespace zachet::console
