#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace zachet::console {

// Why the real terminal cannot be used (unknown TERM, no cursor addressing).
struct TerminalUnavailable {
  std::string reason;
  // The terminal type is fine but there was no memory to set it up.
  bool out_of_memory = false;
};

// The decoder's name for an ncurses key code (wget_wch's KEY_CODE_YES).
FunctionKey function_key_of(int curses_code);

// The real terminal through ncursesw: shows the cells at the top left of
// the alternate screen and turns terminal input into keys.
class CursesTerminal final : public Terminal {
 public:
  static std::unique_ptr<CursesTerminal> open();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Gives the terminal back as found; safe to call more than once.
  void restore();

  void present(const Screen& screen, Position cursor, bool cursor_visible) override;
  bool wait_key(Key& key) override;
  StopRequest pending_stop() override;
  int stop_signal() override;
  void discard_typeahead() override;
  void bell() override;

 private:
  struct State;

  CursesTerminal();
  void draw();
  void show_cursor(bool visible);

  std::unique_ptr<State> state_;
  int tty_ = -1;
  termios original_{};
  bool have_original_ = false;
  bool restored_ = false;
};

}  // namespace zachet::console
