#pragma once

#include <cstdint>
#include <string>

namespace zachet::cli {

enum class Mode { interactive, help, version, list, count, usage_error };

struct CommandLine {
  Mode mode = Mode::interactive;
  std::string debtor;  // CP866, for list and count
  std::int16_t amount = 0;
  std::string problem;  // for usage_error
};

CommandLine parse_command_line(int argc, const char* const* argv);

extern const char kUsage[];
extern const char kHelp[];

}  // namespace zachet::cli
