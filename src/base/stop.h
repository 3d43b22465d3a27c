#pragma once

#include <cstdint>
#include <optional>

namespace zachet {

// Why the run must end before the dialogue is done. Thrown, never caught
// below the program's start, so tests and fuzzers can catch it too.

// A numbered run-time error; the program's start draws the report.
struct RunTimeError {
  std::uint16_t number;
  std::optional<std::uint16_t> call_site;
  // The errno behind it, when a system call failed: the commands' error
  // line tells it. Said, not compared: the error is its number and place.
  int system_error = 0;
  bool operator==(const RunTimeError& other) const {
    return number == other.number && call_site == other.call_site;
  }
};

// The break key (or SIGINT/SIGQUIT): end at once, exit status 0.
struct BreakStop {};

// SIGTERM or SIGHUP: end like the break key, then die of the signal.
struct SignalStop {
  int signal_number;
};

[[noreturn]] inline void throw_run_time_error(std::uint16_t number,
                                              std::optional<std::uint16_t> call_site = std::nullopt,
                                              int system_error = 0) {
  throw RunTimeError{number, call_site, system_error};
}

}  // namespace zachet
