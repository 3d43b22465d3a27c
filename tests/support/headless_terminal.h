#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/terminal.h"

namespace zachet::testing {

using console::Key;
using console::plain_key;
using console::Position;
using console::Screen;
using console::StopRequest;

// A scripted terminal for in-process tests: keys and stop requests are
// queued in advance; the last presented screen can be inspected. When the
// script runs out at a key wait, it acts as the break key, so a run can
// never hang on it.
class HeadlessTerminal : public console::Terminal {
 public:
  struct Event {
    enum class Kind { key, pause, break_key, terminate } kind = Kind::key;
    console::Key key;
    int signal_number = 0;
  };

  void push_key(console::Key key) { script_.push_back(Event{Event::Kind::key, key, 0}); }
  void push_byte(std::uint8_t byte) { push_key(console::plain_key(byte)); }
  // Each byte of `bytes` as a key.
  void type(std::string_view bytes);
  // Keys before a pause count as typed ahead of the next prompt that
  // discards them; keys after it are typed once the prompt shows.
  void push_pause() { script_.push_back(Event{Event::Kind::pause, {}, 0}); }
  void push_break() { script_.push_back(Event{Event::Kind::break_key, {}, 0}); }
  void push_terminate(int signal_number) {
    script_.push_back(Event{Event::Kind::terminate, {}, signal_number});
  }
  // A stop that arrives on its own during a computation: pending_stop()
  // reports it from its `polls`-th call on (0: terminate is not a signal).
  void stop_after_polls(int polls, int signal_number = 0) {
    polls_until_stop_ = polls;
    delayed_signal_ = signal_number;
  }

  // Called with every screen presented, as it arrives.
  using PresentWatch = std::function<void(const console::Screen& screen, console::Position cursor,
                                          bool cursor_visible)>;
  void watch_presents(PresentWatch watch) { watch_ = std::move(watch); }

  void present(const console::Screen& screen, console::Position cursor,
               bool cursor_visible) override;
  bool wait_key(console::Key& key) override;
  console::StopRequest pending_stop() override;
  int stop_signal() override { return stop_signal_; }
  void discard_typeahead() override;
  void bell() override { ++bells_; }

  const console::Screen& shown() const { return shown_; }
  console::Position shown_cursor() const { return cursor_; }
  bool cursor_was_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  int key_waits() const { return key_waits_; }
  bool script_exhausted() const { return exhausted_; }
  // Keys discarded as typed ahead so far.
  int discarded_keys() const { return discarded_; }

 private:
  std::deque<Event> script_;
  console::Screen shown_;
  console::Position cursor_;
  bool cursor_visible_ = false;
  console::StopRequest stop_ = console::StopRequest::none;
  int stop_signal_ = 0;
  int bells_ = 0;
  int key_waits_ = 0;
  int discarded_ = 0;
  bool exhausted_ = false;
  int polls_until_stop_ = -1;
  int delayed_signal_ = 0;
  PresentWatch watch_;
};

// The screen as UTF-8 text, one line per row, trailing blanks kept.
std::string screen_text(const console::Screen& screen);
std::string row_text(const console::Screen& screen, int row);

}  // namespace zachet::testing
