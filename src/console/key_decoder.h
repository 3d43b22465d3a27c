#pragma once

// What the terminal delivers, as the program's keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key.h"
#include "text/cp866.h"

namespace zachet::console {

// What one piece of terminal input means to the program.
enum class InputKind { key, resize, unmappable, ignored };

struct Input {
  InputKind kind = InputKind::ignored;
  Key key{};
  friend bool operator==(const Input&, const Input&) = default;
};

constexpr Input key_input(Key key) {
  return {InputKind::key, key};
}

// A character as wget_wch delivers it.
constexpr Input decode_character(char32_t character) {
  switch (character) {
    case U'\r':
    case U'\n':
      return key_input(plain_key(keys::kEnter));
    case 0x7F:
    case 0x08:
      return key_input(plain_key(keys::kBackspace));
    case 0x00:
      return {};  // byte 0 means an extended key; Ctrl-@ is none
    default:
      break;
  }
  if (character < 0x20) return key_input(plain_key(static_cast<std::uint8_t>(character)));
  const auto byte = text::cp866_from_unicode(character);
  // A typed glyph of a control byte (such as ♪ for 0x0D) would read as that
  // control key: it is refused like a character without a byte.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return {InputKind::unmappable, {}};
  return key_input(plain_key(*byte));
}

// The keys a terminal decodes itself, named apart from any terminal
// library; the terminal maps its own key codes to these.
enum class FunctionKey : std::uint8_t {
  none,
  f1,  // to f12, in order
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  enter,
  backspace,
  left,
  right,
  up,
  down,
  home,
  end,
  page_up,
  page_down,
  insert,
  delete_char,
  resize,
};

constexpr Input decode_function_key(FunctionKey key) {
  if (key >= FunctionKey::f1 && key <= FunctionKey::f10)
    return key_input(extended_key(static_cast<std::uint8_t>(keys::kScanF1 + static_cast<int>(key) -
                                                            static_cast<int>(FunctionKey::f1))));
  switch (key) {
    case FunctionKey::f11:
      return key_input(extended_key(keys::kScanF11));
    case FunctionKey::f12:
      return key_input(extended_key(keys::kScanF12));
    case FunctionKey::enter:
      return key_input(plain_key(keys::kEnter));
    case FunctionKey::backspace:
      return key_input(plain_key(keys::kBackspace));
    case FunctionKey::left:
      return key_input(extended_key(keys::kScanLeft));
    case FunctionKey::right:
      return key_input(extended_key(keys::kScanRight));
    case FunctionKey::up:
      return key_input(extended_key(keys::kScanUp));
    case FunctionKey::down:
      return key_input(extended_key(keys::kScanDown));
    case FunctionKey::home:
      return key_input(extended_key(keys::kScanHome));
    case FunctionKey::end:
      return key_input(extended_key(keys::kScanEnd));
    case FunctionKey::page_up:
      return key_input(extended_key(keys::kScanPageUp));
    case FunctionKey::page_down:
      return key_input(extended_key(keys::kScanPageDown));
    case FunctionKey::insert:
      return key_input(extended_key(keys::kScanInsert));
    case FunctionKey::delete_char:
      return key_input(extended_key(keys::kScanDelete));
    case FunctionKey::resize:
      return {InputKind::resize, {}};
    default:
      return {};
  }
}

// --- what a terminal sends after ESC ------------------------------------------

// How far the characters after an ESC go towards one key.
enum class SequenceState { complete, needs_more, broken };

struct EscapeDecoding {
  SequenceState state = SequenceState::needs_more;
  Input input{};  // complete: what the key press means
  // complete: the characters it took; broken: the characters dropped, the
  // next one being no part of it.
  std::size_t length = 0;
  friend bool operator==(const EscapeDecoding&, const EscapeDecoding&) = default;
};

namespace escape_detail {

// A PC key's scan codes plain, with Shift, with Ctrl and with Alt.
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};
inline constexpr PcKey kUp{keys::kScanUp, keys::kScanUp, 141, 152};
inline constexpr PcKey kDown{keys::kScanDown, keys::kScanDown, 145, 160};
inline constexpr PcKey kRight{keys::kScanRight, keys::kScanRight, 116, 157};
inline constexpr PcKey kLeft{keys::kScanLeft, keys::kScanLeft, 115, 155};
inline constexpr PcKey kHome{keys::kScanHome, keys::kScanHome, 119, 151};
inline constexpr PcKey kEnd{keys::kScanEnd, keys::kScanEnd, 117, 159};
inline constexpr PcKey kInsert{keys::kScanInsert, keys::kScanInsert, 146, 162};
inline constexpr PcKey kDelete{keys::kScanDelete, keys::kScanDelete, 147, 163};
inline constexpr PcKey kPageUp{keys::kScanPageUp, keys::kScanPageUp, 132, 153};
inline constexpr PcKey kPageDown{keys::kScanPageDown, keys::kScanPageDown, 118, 161};

// F1 to F12.
constexpr PcKey function_key(int number) {
  if (number == 11) return {keys::kScanF11, 135, 137, 139};
  if (number == 12) return {keys::kScanF12, 136, 138, 140};
  const auto offset = static_cast<std::uint8_t>(number - 1);
  return {static_cast<std::uint8_t>(keys::kScanF1 + offset), static_cast<std::uint8_t>(84 + offset),
          static_cast<std::uint8_t>(94 + offset), static_cast<std::uint8_t>(104 + offset)};
}

// xterm's modifier parameter is 1 plus the keys held; Alt (or Meta) wins
// over Ctrl, and Ctrl over Shift, as on the PC.
inline constexpr int kShiftHeld = 1;
inline constexpr int kAltHeld = 2;
inline constexpr int kCtrlHeld = 4;
inline constexpr int kMetaHeld = 8;

constexpr Input pc_key(const PcKey& key, int modifier, bool meta) {
  const int held = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t scan = key.plain;
  if (meta || (held & (kAltHeld | kMetaHeld)) != 0)
    scan = key.alt;
  else if ((held & kCtrlHeld) != 0)
    scan = key.ctrl;
  else if ((held & kShiftHeld) != 0)
    scan = key.shift;
  return key_input(extended_key(scan));
}

// The arrow of rxvt's lower-case finals a to d.
constexpr PcKey rxvt_arrow(char32_t final) {
  switch (final) {
    case U'a':
      return kUp;
    case U'b':
      return kDown;
    case U'c':
      return kRight;
    default:
      return kLeft;
  }
}

constexpr Input meaningless() {
  return key_input(kMeaninglessKey);
}

// Up to two numbers separated by ';' (an empty one is 0); `plain` is false
// for anything else, such as the private forms with '?' or '<'.
struct Parameters {
  int count = 0;
  std::array<int, 2> values{};
  bool plain = true;
};

constexpr Parameters parse_parameters(std::u32string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  parameters.count = 1;
  for (const char32_t c : text) {
    if (c == U';' && parameters.count < 2) {
      ++parameters.count;
    } else if (c >= U'0' && c <= U'9') {
      int& value = parameters.values[static_cast<std::size_t>(parameters.count - 1)];
      if (value < 10000) value = value * 10 + static_cast<int>(c - U'0');
    } else {
      parameters.plain = false;
    }
  }
  return parameters;
}

// The key of a cursor or F1-F4 final (A B C D H F, P Q R S), if it is one.
constexpr std::optional<PcKey> lettered_key(char32_t final) {
  switch (final) {
    case U'A':
      return kUp;
    case U'B':
      return kDown;
    case U'C':
      return kRight;
    case U'D':
      return kLeft;
    case U'H':
      return kHome;
    case U'F':
      return kEnd;
    case U'P':
    case U'Q':
    case U'R':
    case U'S':
      return function_key(static_cast<int>(final - U'P') + 1);
    default:
      return std::nullopt;
  }
}

// The key of "ESC [ n ~" in the vt220, xterm, rxvt and Linux console styles.
constexpr std::optional<PcKey> numbered_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 23:
      return function_key(11);
    case 24:
      return function_key(12);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return function_key(number - 10);
  if (number >= 17 && number <= 21) return function_key(number - 11);
  return std::nullopt;
}

// rxvt ends a numbered key with '^' for Ctrl, '$' for Shift, '@' for both.
constexpr int rxvt_modifier(char32_t final) {
  switch (final) {
    case U'^':
      return 1 + kCtrlHeld;
    case U'$':
      return 1 + kShiftHeld;
    case U'@':
      return 1 + kCtrlHeld + kShiftHeld;
    default:
      return 0;
  }
}

constexpr Input csi_key(const Parameters& parameters, char32_t final, bool meta) {
  if (!parameters.plain) return meaningless();
  const int first = parameters.values[0];
  if (const auto key = lettered_key(final)) {
    // Plain, or xterm's "1;m" with the modifier.
    if (parameters.count == 0) return pc_key(*key, 1, meta);
    if (first <= 1) return pc_key(*key, parameters.count == 2 ? parameters.values[1] : 1, meta);
    return meaningless();
  }
  if (final >= U'a' && final <= U'd' && parameters.count == 0)  // rxvt: Shift and an arrow
    return pc_key(rxvt_arrow(final), 1 + kShiftHeld, meta);
  const auto key = numbered_key(first);
  if (!key) return meaningless();
  if (final == U'~') return pc_key(*key, parameters.count == 2 ? parameters.values[1] : 1, meta);
  if (const int modifier = rxvt_modifier(final); modifier != 0 && parameters.count == 1)
    return pc_key(*key, modifier, meta);
  return meaningless();
}

// The numeric keypad in application mode types its characters.
constexpr std::optional<std::uint8_t> keypad_byte(char32_t final) {
  if (final >= U'p' && final <= U'y') return static_cast<std::uint8_t>(U'0' + (final - U'p'));
  switch (final) {
    case U'M':
      return keys::kEnter;
    case U'X':
      return '=';
    case U'j':
      return '*';
    case U'k':
      return '+';
    case U'l':
      return ',';
    case U'm':
      return '-';
    case U'n':
      return '.';
    case U'o':
      return '/';
    default:
      return std::nullopt;
  }
}

constexpr Input ss3_key(const Parameters& parameters, char32_t final, bool meta) {
  if (!parameters.plain) return meaningless();
  // Plain, the old "ESC O m P" or "ESC O 1;m P".
  const int modifier = parameters.count == 0   ? 1
                       : parameters.count == 1 ? parameters.values[0]
                                               : parameters.values[1];
  if (const auto key = lettered_key(final)) return pc_key(*key, modifier, meta);
  if (final >= U'a' && final <= U'd')  // rxvt: Ctrl and an arrow
    return pc_key(rxvt_arrow(final), 1 + kCtrlHeld, meta);
  if (const auto byte = keypad_byte(final); byte && !meta) return key_input(plain_key(*byte));
  return meaningless();
}

// ECMA-48: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
constexpr bool is_parameter(char32_t c) {
  return c >= 0x30 && c <= 0x3F;
}
constexpr bool is_intermediate(char32_t c) {
  return c >= 0x20 && c <= 0x2F;
}
constexpr bool is_final(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}

constexpr EscapeDecoding complete(Input input, std::size_t length) {
  return {SequenceState::complete, input, length};
}
constexpr EscapeDecoding needs_more() {
  return {SequenceState::needs_more, {}, 0};
}
constexpr EscapeDecoding broken(std::size_t length) {
  return {SequenceState::broken, {}, length};
}

// `text` begins with the '[' of a CSI.
constexpr EscapeDecoding decode_csi(std::u32string_view text, bool meta) {
  if (text.size() < 2) return needs_more();
  if (text[1] == U'[') {  // the Linux console's F1-F5: ESC [ [ A to E
    if (text.size() < 3) return needs_more();
    if (text[2] >= U'A' && text[2] <= U'E')
      return complete(pc_key(function_key(static_cast<int>(text[2] - U'A') + 1), 1, meta), 3);
    return is_final(text[2]) ? complete(meaningless(), 3) : broken(2);
  }
  std::size_t at = 1;
  while (at < text.size() && is_parameter(text[at])) ++at;
  const Parameters parameters = parse_parameters(text.substr(1, at - 1));
  // rxvt's Shift form ends in '$', which is an intermediate byte elsewhere.
  if (at < text.size() && text[at] == U'$')
    return complete(csi_key(parameters, U'$', meta), at + 1);
  const std::size_t intermediates = at;
  while (at < text.size() && is_intermediate(text[at])) ++at;
  if (at == text.size()) return needs_more();
  if (!is_final(text[at])) return broken(at);
  if (at != intermediates) return complete(meaningless(), at + 1);
  return complete(csi_key(parameters, text[at], meta), at + 1);
}

// `text` begins with the 'O' of an SS3.
constexpr EscapeDecoding decode_ss3(std::u32string_view text, bool meta) {
  std::size_t at = 1;
  while (at < text.size() && is_parameter(text[at])) ++at;
  if (at == text.size()) return needs_more();
  if (!is_final(text[at])) return broken(at);
  return complete(ss3_key(parse_parameters(text.substr(1, at - 1)), text[at], meta), at + 1);
}

// `meta`: an ESC came before, as Alt (or Meta) sends it.
constexpr EscapeDecoding decode(std::u32string_view text, bool meta) {
  if (text.empty()) return meta ? needs_more() : complete(key_input(plain_key(keys::kEscape)), 0);
  switch (text[0]) {
    case U'[':
      return decode_csi(text, meta);
    case U'O':
      return decode_ss3(text, meta);
    case 0x1B:
      if (!meta) {
        EscapeDecoding inner = decode(text.substr(1), true);
        if (inner.state != SequenceState::needs_more) ++inner.length;
        return inner;
      }
      break;
    default:
      break;
  }
  return complete(meaningless(), 1);  // Alt and a key of its own
}

}  // namespace escape_detail

// The longest sequence taken; a longer one is dropped.
inline constexpr std::size_t kLongestSequence = 32;

// Decodes the characters that followed an ESC, as far as they have come.
// Nothing after it is the Esc key. The CSI and SS3 forms of the arrows,
// Home, End, Insert, Delete, Page Up/Down and F1-F12 in the xterm, vt220,
// rxvt and Linux console styles are those PC keys, with Shift, Ctrl and Alt
// as xterm's modifier parameter or rxvt's final byte says; the numeric
// keypad types its characters. Any other complete sequence, and ESC with a
// key of its own (Alt), is one key press that means nothing.
constexpr EscapeDecoding decode_escape(std::u32string_view after) {
  return escape_detail::decode(after, false);
}

// One piece of input as the terminal delivers it: a character, or a key
// code of the terminal's own, which only the terminal reads.
struct TerminalInput {
  bool key_code = false;
  std::uint32_t value = 0;
  friend bool operator==(const TerminalInput&, const TerminalInput&) = default;
};

struct AfterEscape {
  Input input{};
  // What broke a sequence off: not part of it, to be read as itself.
  std::optional<TerminalInput> left_over;
};

// Reads what follows an ESC: `next(wait)` gives the next input that is
// already there (wait false) or that comes within the escape delay (wait
// true), or nullopt. Nothing there at once makes the Esc key; a sequence cut
// short or broken off is dropped and means nothing, and so is an ESC before
// a key code, which the terminal decoded itself.
template <class Next>
AfterEscape read_after_escape(Next&& next) {
  std::optional<TerminalInput> got = next(false);
  if (!got) return {key_input(plain_key(keys::kEscape)), std::nullopt};
  std::array<char32_t, kLongestSequence> after{};
  std::size_t size = 0;
  for (;;) {
    if (got->key_code) return {Input{}, got};
    after[size++] = static_cast<char32_t>(got->value);
    const EscapeDecoding decoding = decode_escape(std::u32string_view(after.data(), size));
    if (decoding.state == SequenceState::complete) return {decoding.input, std::nullopt};
    if (decoding.state == SequenceState::broken) return {Input{}, got};
    if (size == after.size()) return {};
    got = next(true);
    if (!got) return {};
  }
}

}  // namespace zachet::console
