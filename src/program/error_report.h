#pragma once

#include <string_view>

#include "base/stop.h"
#include "console/console.h"

namespace zachet::program {

inline constexpr std::string_view kModuleName = "ZACHET";

// Writes the run-time error report over the whole screen (the screen moves
// up three rows; the report stands in rows 22 to 24) and waits for a key.
void show_report(console::Console& console, const RunTimeError& error, std::string_view message);

}  // namespace zachet::program
