#include "program/error_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "program/message_file.h"
#include "support/scratch_dir.h"

namespace zachet::program {
namespace {

std::string sample_message_file() {
  const auto examples =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  return testing::ScratchDir::read_file(examples / "TALVEN.ERR");
}

// The built-in texts and the sample message file say the same of every number.
TEST(ErrorTexts, BuiltInTextsAreTheSampleMessageFiles) {
  const std::string sample = sample_message_file();
  ASSERT_FALSE(sample.empty());
  std::size_t lines = 0;
  for (std::size_t start = 0; start < sample.size();) {
    const std::size_t end = std::min(sample.find("\r\n", start), sample.size());
    const std::string line = sample.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    ++lines;
    const auto number = static_cast<std::uint16_t>(std::stoi(line.substr(0, 4)));
    SCOPED_TRACE(number);
    EXPECT_EQ(built_in_error_text(number), line.substr(4));
  }
  EXPECT_EQ(lines, 20U);
  EXPECT_EQ(built_in_error_text(1234), std::nullopt);
}

class ErrorTextOnDisk : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
  files::PosixSystemCalls calls_;
  files::FileLayer files_{calls_, nullptr};
};

// The message file gives the text where it has one; its own state never does.
TEST_F(ErrorTextOnDisk, TheMessageFileFirstThenTheBuiltInText) {
  const std::string built_in = "File cannot be opened or created";
  EXPECT_EQ(error_text(files_, 1027), built_in);                 // no message file
  EXPECT_EQ(message_text(files_, 1027), "TALVEN.ERR missing ");  // the dialogue's report

  testing::ScratchDir::write_file("TALVEN.ERR", "1000Window\r\n");
  EXPECT_EQ(error_text(files_, 1027), built_in);  // no line for the number
  EXPECT_EQ(message_text(files_, 1027), "No error messages");

  testing::ScratchDir::write_file("TALVEN.ERR", "1027\x94\xA0\xA9\xAB \xAD\xA5\xE2\r\n");
  EXPECT_EQ(error_text(files_, 1027), "Файл нет");  // CP866, shown as UTF-8

  std::filesystem::remove("TALVEN.ERR");
  std::filesystem::create_directory("TALVEN.ERR");
  EXPECT_EQ(error_text(files_, 1027), built_in);
  EXPECT_EQ(error_text(files_, 4321), "Unknown error");
}

}  // namespace
}  // namespace zachet::program
