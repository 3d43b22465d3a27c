#pragma once

#include <cstdint>
#include <optional>

namespace zachet::console {

// Why the run must end before the dialogue is done. Thrown, never caught
// below the program's start, so tests and fuzzers can catch it too.

// A numbered run-time error; the program's start draws the report.
struct RunTimeError {
  std::uint16_t number;
  std::optional<std::uint16_t> call_site;
};

// The break key (or SIGINT/SIGQUIT): end at once, exit status 0.
struct BreakStop {};

// SIGTERM or SIGHUP: end like the break key, then die of the signal.
struct SignalStop {
  int signal_number;
};

[[noreturn]] inline void report_error(std::uint16_t number,
                                      std::optional<std::uint16_t> call_site = std::nullopt) {
  throw RunTimeError{number, call_site};
}

namespace errors {
inline constexpr std::uint16_t kWindowDoesNotFit = 1000;
inline constexpr std::uint16_t kStackExhausted = 1002;
inline constexpr std::uint16_t kWorkingMemory = 1003;
inline constexpr std::uint16_t kLastingMemory = 1007;
inline constexpr std::uint16_t kWindowNumber = 1015;
inline constexpr std::uint16_t kTooManyWindows = 1016;
inline constexpr std::uint16_t kCannotOpen = 1027;
inline constexpr std::uint16_t kWriteFailed = 2001;
inline constexpr std::uint16_t kNoWindowToRemove = 5101;
}  // namespace errors

// Call sites the report shows: the dialogue steps that load and save the ledger.
namespace call_sites {
inline constexpr std::uint16_t kWindow = 0;
inline constexpr std::uint16_t kLoad = 802;
inline constexpr std::uint16_t kSave = 2536;
}  // namespace call_sites

}  // namespace zachet::console
