// Random terminal input through the key decoder, as the curses terminal
// reads it. Whatever comes, every ESC is taken with what follows it without
// a crash, input is always consumed, and a key comes only from a lone ESC
// or a complete sequence, never from a part of one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace {

using namespace zachet::console;

void check(bool ok) {
  if (!ok) std::abort();
}

// The input as wget_wch would give it: 0xFE makes the next byte a key code,
// 0xFD is a wait that finds nothing; any other byte is a character.
std::vector<std::optional<TerminalInput>> script_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::optional<TerminalInput>> script;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFD) {
      script.emplace_back(std::nullopt);
    } else if (data[i] == 0xFE && i + 1 < size) {
      script.emplace_back(TerminalInput{true, data[++i]});
    } else {
      script.emplace_back(TerminalInput{false, data[i]});
    }
  }
  return script;
}

constexpr char32_t kEscape = 0x1B;

// The shape of a complete sequence after its ESC, checked apart from the
// decoder: a CSI's parameters and intermediates and its final byte, an SS3's
// parameters and final, or one character of its own; one ESC (Alt) before.
bool well_formed(std::u32string_view s, bool meta = false) {
  if (s.empty()) return false;
  const auto final = [](char32_t c) { return c >= 0x40 && c <= 0x7E; };
  const auto between = [&](std::u32string_view middle, char32_t low) {
    for (const char32_t c : middle)
      if (c < low || c > 0x3F) return false;
    return true;
  };
  if (s[0] == kEscape && !meta) return well_formed(s.substr(1), true);
  if (s[0] == U'[') {
    if (s.size() == 3 && s[1] == U'[') return final(s[2]);
    return s.size() >= 2 && (final(s.back()) || s.back() == U'$') &&
           between(s.substr(1, s.size() - 2), 0x20);
  }
  if (s[0] == U'O')
    return s.size() >= 2 && final(s.back()) && between(s.substr(1, s.size() - 2), 0x30);
  return s.size() == 1;
}

// The decoder's own promises on any characters: a complete sequence does not
// depend on what follows it, and none of its parts is complete.
void check_decoding(std::u32string_view s) {
  const EscapeDecoding whole = decode_escape(s);
  check(whole.length <= s.size());
  if (whole.state == SequenceState::complete) {
    check(decode_escape(s.substr(0, whole.length)) == whole);
    check(whole.length == 0 ? s.empty() : well_formed(s.substr(0, whole.length)));
    for (std::size_t n = 1; n < whole.length; ++n)
      check(decode_escape(s.substr(0, n)).state == SequenceState::needs_more);
  }
  if (whole.state == SequenceState::broken) {
    check(whole.length < s.size());
    check(decode_escape(s.substr(0, whole.length + 1)) == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u32string raw(data, data + std::min<std::size_t>(size, 64));
  check_decoding(raw);

  const auto script = script_of(data, size);
  std::size_t at = 0;
  std::optional<TerminalInput> left_over;
  while (at < script.size() || left_over) {
    std::optional<TerminalInput> got = left_over ? left_over : script[at++];
    left_over.reset();
    if (!got) continue;
    if (got->key_code) {
      decode_function_key(static_cast<FunctionKey>(got->value));
      continue;
    }
    if (got->value != kEscape) {
      decode_character(got->value);
      continue;
    }
    // What read_after_escape takes after the ESC, and whether it waited.
    std::u32string taken;
    std::vector<std::optional<TerminalInput>> seen;
    const AfterEscape after = read_after_escape([&](bool wait) -> std::optional<TerminalInput> {
      check(wait == !seen.empty());
      const std::optional<TerminalInput> next = at < script.size() ? script[at++] : std::nullopt;
      seen.push_back(next);
      if (next && !next->key_code) taken.push_back(next->value);
      return next;
    });
    check(taken.size() <= kLongestSequence);
    left_over = after.left_over;
    if (left_over) {
      // Only what broke the sequence off, the last thing read, comes back.
      check(!seen.empty() && seen.back() == left_over);
      if (!left_over->key_code) taken.pop_back();
      check(taken.empty() || decode_escape(taken).state == SequenceState::needs_more);
      check(after.input.kind == InputKind::ignored);
      continue;
    }
    if (after.input.kind != InputKind::key) {
      // Cut short, or too long to be a key.
      check(!seen.empty() && (!seen.back() || taken.size() == kLongestSequence));
      check(decode_escape(taken).state == SequenceState::needs_more);
      continue;
    }
    if (after.input.key == plain_key(zachet::console::keys::kEscape)) {
      check(seen.size() == 1 && !seen.front());  // a lone ESC only
      continue;
    }
    // A key only from a whole sequence, each of its parts wanting more.
    check(!seen.empty() && seen.back().has_value());
    check(decode_escape(taken) ==
          (EscapeDecoding{SequenceState::complete, after.input, taken.size()}));
    check(well_formed(taken));
    for (std::size_t n = 1; n < taken.size(); ++n)
      check(decode_escape(std::u32string_view(taken).substr(0, n)).state ==
            SequenceState::needs_more);
  }
  return 0;
}
