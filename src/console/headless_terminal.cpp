/*
 * Plays a queued script of keys, pauses and stop requests as terminal input, and keeps a copy of
 * the screen last presented. wait_key takes events from the front of the script; on a stop it
 * returns false and leaves the reason in stop_, which pending_stop returns. discard_typeahead
 * drops queued keys from the same script.
 */
#include "console/headless_terminal.h"

#include "console/cp866.h"

namespace zachet::console {

void HeadlessTerminal::type(std::string_view bytes) {
  for (const char c : bytes) push_byte(static_cast<std::uint8_t>(c));
}

StopRequest HeadlessTerminal::pending_stop() {
  // With 2, the first two polls count down and the third sets the stop; the counter then stays at
  // -1, as a negative count never fires.
  if (polls_until_stop_ >= 0 && polls_until_stop_-- == 0) {
    stop_ = delayed_signal_ == 0 ? StopRequest::break_key : StopRequest::terminate;
    stop_signal_ = delayed_signal_;
  }
  return stop_;
}

void HeadlessTerminal::present(const Screen& screen, Position cursor, bool cursor_visible) {
  shown_ = screen;
  cursor_ = cursor;
  cursor_visible_ = cursor_visible;
}

bool HeadlessTerminal::wait_key(Key& key) {
  ++key_waits_;
  while (!script_.empty() && script_.front().kind == Event::Kind::pause) script_.pop_front();
  // A script that has run out ends as a break, so a caller wanting more keys is not left waiting.
  if (script_.empty()) {
    exhausted_ = true;
    stop_ = StopRequest::break_key;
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
      stop_ = StopRequest::break_key;
      return false;
    case Event::Kind::terminate:
      stop_ = StopRequest::terminate;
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
  // The pause is used up here: key, key, pause, key leaves just the last key for wait_key.
  if (!script_.empty() && script_.front().kind == Event::Kind::pause) script_.pop_front();
}

std::string row_text(const Screen& screen, int row) {
  std::string bytes;
  for (int column = 0; column < kColumns; ++column)
    bytes.push_back(static_cast<char>(screen.at(row, column).byte));
  return utf8_from_cp866(bytes);
}

std::string screen_text(const Screen& screen) {
  std::string text;
  for (int row = 0; row < kRows; ++row) text += row_text(screen, row) + "\n";
  return text;
}

}  // namespace zachet::console
