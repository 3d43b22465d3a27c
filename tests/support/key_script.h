#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace zachet::testing {

// Keys for scripted input; sequences of them are joined with +.
inline const console::Key kLeft = console::extended_key(console::keys::kScanLeft);
inline const console::Key kRight = console::extended_key(console::keys::kScanRight);
inline const console::Key kHome = console::extended_key(console::keys::kScanHome);
inline const console::Key kEnd = console::extended_key(console::keys::kScanEnd);
inline const console::Key kDelete = console::extended_key(console::keys::kScanDelete);
inline const console::Key kUp = console::extended_key(console::keys::kScanUp);
inline const console::Key kBackspace = console::plain_key(console::keys::kBackspace);
inline const console::Key kEnter = console::plain_key(console::keys::kEnter);
inline const console::Key kEscape = console::plain_key(console::keys::kEscape);

// Each byte of `text` as a key.
inline std::vector<console::Key> typed(std::string_view text) {
  std::vector<console::Key> keys;
  for (const char c : text) keys.push_back(console::plain_key(static_cast<std::uint8_t>(c)));
  return keys;
}

}  // namespace zachet::testing

namespace zachet::console {

// Beside Key, so that argument-dependent lookup finds it in every test.
inline std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace zachet::console
