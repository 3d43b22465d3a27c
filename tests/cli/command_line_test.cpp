#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace zachet::cli {
namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zachet");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Modes) {
  EXPECT_EQ(parse({}).mode, Mode::interactive);
  EXPECT_EQ(parse({"--help"}).mode, Mode::help);
  EXPECT_EQ(parse({"-h"}).mode, Mode::help);
  EXPECT_EQ(parse({"--version"}).mode, Mode::version);

  const CommandLine list = parse({"--list", "Альфа", "-5"});
  EXPECT_EQ(list.mode, Mode::list);
  EXPECT_EQ(list.debtor, "\x80\xAB\xEC\xE4\xA0");
  EXPECT_EQ(list.amount, -5);
  const CommandLine count = parse({"--count", "A", " 12 "});
  EXPECT_EQ(count.mode, Mode::count);
  EXPECT_EQ(count.amount, 12);
}

TEST(CommandLine, Refusals) {
  const std::vector<std::vector<const char*>> cases = {
      {"--list"},
      {"--list", "A"},
      {"--list", "A", "5", "x"},
      {"--list", "A", "+5"},
      {"--list", "A", "32768"},
      {"--count", "A", "12x"},
      {"--list", "€", "5"},
      {"--list", "\xFF", "5"},
      {"--bogus"},
      {"--help", "x"},
      {"db.txt"},
  };
  for (const auto& args : cases) {
    const CommandLine command = parse(args);
    EXPECT_EQ(command.mode, Mode::usage_error) << args[0];
    EXPECT_FALSE(command.problem.empty());
  }
}

TEST(CommandLine, DebtorMustBeWellFormedUtf8) {
  const struct {
    const char* debtor;
    const char* problem;  // empty: accepted
  } cases[] = {
      {"Start", ""},
      {"\xC1\x93tart", "DEBTOR is not valid UTF-8"},  // overlong S
      {"\xE0\x81\x93tart", "DEBTOR is not valid UTF-8"},
      {"\xF0\x80\x81\x93tart", "DEBTOR is not valid UTF-8"},
      {"\xC0\x80", "DEBTOR is not valid UTF-8"},  // an overlong zero byte
      {"A\xED\xA0\x80", "DEBTOR is not valid UTF-8"},
      {"\xFF", "DEBTOR is not valid UTF-8"},
      {"\xD0", "DEBTOR is not valid UTF-8"},
      {"€", "DEBTOR has a character without a CP866 byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debtor);
    const CommandLine command = parse({"--list", c.debtor, "5"});
    EXPECT_EQ(command.problem, c.problem);
    EXPECT_EQ(command.mode, *c.problem == '\0' ? Mode::list : Mode::usage_error);
  }
}

}  // namespace
}  // namespace zachet::cli
