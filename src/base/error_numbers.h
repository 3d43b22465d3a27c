#pragma once

#include <cstdint>

// Every run-time error number and call site the program can report.
namespace zachet {

namespace errors {
inline constexpr std::uint16_t kWindowDoesNotFit = 1000;
inline constexpr std::uint16_t kStackExhausted = 1002;
inline constexpr std::uint16_t kWorkingMemory = 1003;
inline constexpr std::uint16_t kLastingMemory = 1007;
inline constexpr std::uint16_t kWindowNumber = 1015;
inline constexpr std::uint16_t kTooManyWindows = 1016;
inline constexpr std::uint16_t kCannotOpen = 1027;
inline constexpr std::uint16_t kWriteFailed = 2001;
inline constexpr std::uint16_t kLedgerChanged = 2003;
inline constexpr std::uint16_t kNoLock = 2004;
// A save that would take from others what they may do with the file.
inline constexpr std::uint16_t kHardLinked = 2010;
inline constexpr std::uint16_t kGroupNotKept = 2011;
inline constexpr std::uint16_t kAclNotKept = 2012;
inline constexpr std::uint16_t kAttributesNotKept = 2013;
inline constexpr std::uint16_t kNoWindowToRemove = 5101;

// The first rule a line of the ledger file breaks.
inline constexpr std::uint16_t kLineTooLong = 1003;
inline constexpr std::uint16_t kBadAmount = 1101;
inline constexpr std::uint16_t kBadName = 1103;
inline constexpr std::uint16_t kNotAFact = 1107;
inline constexpr std::uint16_t kNoOpenParenthesis = 1108;
inline constexpr std::uint16_t kNoSeparator = 1109;
}  // namespace errors

// Call sites the report shows: the dialogue steps that load and save the ledger.
namespace call_sites {
inline constexpr std::uint16_t kWindow = 0;
inline constexpr std::uint16_t kLoad = 802;
inline constexpr std::uint16_t kSave = 2536;
}  // namespace call_sites

}  // namespace zachet
