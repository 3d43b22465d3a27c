#pragma once

#include <cstdint>

namespace zachet::console {

// A key as the keyboard model delivers it: an ordinary key is its byte; an
// extended key (arrows, function keys) has byte 0 and its scan code.
// A key press the keyboard has no key for (a terminal's sequence that names
// no PC key) has byte 0 and scan 0, which no other key has.
struct Key {
  std::uint8_t byte = 0;
  std::uint8_t scan = 0;
  bool extended() const { return byte == 0; }
  bool meaningless() const { return byte == 0 && scan == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kEnter = 0x0D;
inline constexpr std::uint8_t kCtrlZ = 0x1A;
inline constexpr std::uint8_t kEscape = 0x1B;
inline constexpr std::uint8_t kDeleteChar = 0x7F;

// Scan codes of the extended keys.
inline constexpr std::uint8_t kScanF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;
}  // namespace keys

inline constexpr Key plain_key(std::uint8_t byte) {
  return Key{byte, 0};
}
inline constexpr Key extended_key(std::uint8_t scan) {
  return Key{0, scan};
}
inline constexpr Key kMeaninglessKey{0, 0};

}  // namespace zachet::console
