#pragma once

#include <cstdint>

// Every exit status of the program, in one place: the run-time errors'
// numbers are in base/error_numbers.h, and they end a run as the number
// modulo 256 (3 for 1027, 77..85 for a bad line, 209 for 2001, 239 for 1007).
namespace zachet::exit_status {

inline constexpr int kDone = 0;
inline constexpr int kInsufficientMemory = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNoSuchFirm = 4;
// The chain named is not there, or its offset is refused.
inline constexpr int kNoSuchChain = 5;
// check found errors; fix cannot convert the ledger (nothing written).
inline constexpr int kCheckFoundErrors = 6;
// import: a row of the sheet is not a debt; nothing is written.
inline constexpr int kSheetHasErrors = 7;
// post, clear --post: the ledger was written, but its report could not be
// (standard output failed, or its reader went): run the command again and
// it posts again.
inline constexpr int kSavedWithoutReport = 8;
// undo: refused (the ledger changed since the journal's last record, or
// the old bytes are no longer kept); nothing is written.
inline constexpr int kUndoRefused = 9;
inline constexpr int kInternalError = 70;  // EX_SOFTWARE: an exception nobody expected
inline constexpr int kOutputFailed = 74;   // EX_IOERR: standard output could not be written

// A run ended by a run-time error, with or without its report.
constexpr int of_run_time_error(std::uint16_t number) {
  return number % 256;
}

// A run ended by signal `signal_number`, as a shell reports it: the status
// where the signal cannot end the process itself.
constexpr int of_signal(int signal_number) {
  return 128 + signal_number;
}

// The table as --help shows it.
inline constexpr const char kTable[] =
    "Exit status:\n"
    "  0    done (the dialogue ended, also by Esc or the break key)\n"
    "  1    insufficient memory\n"
    "  2    usage: bad arguments; the dialogue without a terminal\n"
    "  4    no firm of that name in the ledger\n"
    "  5    the chain named is not there, or its offset is refused\n"
    "  6    check found errors (or warnings, with --strict); fix cannot\n"
    "       convert the ledger as it is told (nothing written)\n"
    "  7    import: the sheet has errors\n"
    "  8    post, clear --post: the ledger was written, but not its report\n"
    "       (standard output failed or its reader went); do not post again\n"
    "  9    undo: refused, nothing written (the ledger changed since the\n"
    "       journal's last record, or its old bytes are no longer kept)\n"
    "  70   internal error; clear's self-check failed (nothing written)\n"
    "  74   standard output could not be written\n"
    "  other  a run-time error's number modulo 256, as the dialogue gives it:\n"
    "       3 for 1027, 77-85 for a bad line (1101-1109), 209 for 2001,\n"
    "       211 for 2003 (the ledger changed since it was read),\n"
    "       218-221 for 2010-2013 (a save would change who may use it),\n"
    "       235 for 1003, 239 for 1007\n"
    "  128+n  ended by signal n (SIGTERM, SIGHUP)\n";

}  // namespace zachet::exit_status
