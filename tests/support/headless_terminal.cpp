/*
 * Plays a queued script of keys, pauses and stops to the code under test, and keeps what that code
 * draws. wait_key() consumes the script from its front, discard_typeahead() drops the keys waiting
 * there, and present() stores the latest screen for the test to inspect. A stop lands in stop_,
 * where pending_stop() keeps reporting it.
 */
#include "support/headless_terminal.h"

#include "text/cp866.h"

namespace zachet::testing {

using console::kColumns;
using console::kRows;
using text::utf8_from_cp866;

void HeadlessTerminal::type(std::string_view bytes) {
  for (const char c : bytes) push_byte(static_cast<std::uint8_t>(c));
}

console::StopRequest HeadlessTerminal::pending_stop() {
  // A negative count means no stop is scheduled and is left alone. The call that finds 0 sets the
  // stop and leaves -1 behind, so it strikes once.
  if (polls_until_stop_ >= 0 && polls_until_stop_-- == 0) {
    stop_ =
        delayed_signal_ == 0 ? console::StopRequest::break_key : console::StopRequest::terminate;
    stop_signal_ = delayed_signal_;
  }
  return stop_;
}

void HeadlessTerminal::present(const console::Screen& screen, console::Position cursor,
                               bool cursor_visible) {
  shown_ = screen;
  cursor_ = cursor;
  cursor_visible_ = cursor_visible;
  if (watch_) watch_(screen, cursor, cursor_visible);
}

// On false, `key` is left as it was and the reason is in stop_. Leading pauses are skipped, since
// they only matter to discard_typeahead().
bool HeadlessTerminal::wait_key(console::Key& key) {
  ++key_waits_;
  while (!script_.empty() && script_.front().kind == Event::Kind::pause) script_.pop_front();
  if (script_.empty()) {
    exhausted_ = true;
    stop_ = console::StopRequest::break_key;
    return false;
  }
  const Event event = script_.front();
  script_.pop_front();
  switch (event.kind) {
    case Event::Kind::key:
      key = event.key;
      return true;
    case Event::Kind::pause:
      break;
    case Event::Kind::break_key:
      stop_ = console::StopRequest::break_key;
      return false;
    case Event::Kind::terminate:
      stop_ = console::StopRequest::terminate;
      stop_signal_ = event.signal_number;
      return false;
  }
  return false;
}

void HeadlessTerminal::discard_typeahead() {
  // Keys typed ahead are those queued before the next stop request.
  while (!script_.empty() && script_.front().kind == Event::Kind::key) {
    script_.pop_front();
    ++discarded_;
  }
  // The pause goes too, so the next prompt's discard starts beyond it: from a, b, pause, c only c
  // is left, with 2 counted. A stop at the front stays for wait_key().
  if (!script_.empty() && script_.front().kind == Event::Kind::pause) script_.pop_front();
}

std::string row_text(const console::Screen& screen, int row) {
  std::string bytes;
  for (int column = 0; column < console::kColumns; ++column)
    bytes.push_back(static_cast<char>(screen.at(row, column).byte));
  return text::utf8_from_cp866(bytes);
}

std::string screen_text(const console::Screen& screen) {
  std::string text;
  for (int row = 0; row < console::kRows; ++row) text += row_text(screen, row) + "\n";
  return text;
}

}  // namespace zachet::testing
