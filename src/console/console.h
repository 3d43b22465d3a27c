#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/colours.h"
#include "console/key.h"
#include "console/line_edit.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/text_area.h"

namespace zachet::console {

struct WindowSpec {
  int number = 1;
  std::uint8_t screen_attribute = attribute(Colour::black, Colour::light_grey);
  std::uint8_t frame_attribute = 0;  // 0: no frame
  std::string_view title{};
  int top = 0;
  int left = 0;
  int height = kRows;
  int width = kColumns;
};

// The 25x80 text console: a screen of cells, a stack of windows over the base
// window, output at the current window's cursor and keyboard input. Every
// text is CP866 bytes. Misuse of windows stops the run through throw_run_time_error;
// the break key and termination signals are noticed at every output and
// key wait.
class Console {
 public:
  static constexpr int kMaxProgramWindows = 31;
  static constexpr std::size_t kLineCapacity = LineEdit::kCapacity;
  // What a key read gives for a key that means nothing: the code page's blank.
  static constexpr std::uint8_t kMeaninglessByte = 0xFF;

  explicit Console(Terminal& terminal);

  void make_window(const WindowSpec& layout);
  void remove_window();

  void write_text(std::string_view bytes);
  void write_integer(long value);
  void new_line();

  // Failure (nullopt) on Esc; an integer read also fails on any text outside
  // its grammar; a key read fails on Ctrl-Z. A line is edited as LineEdit
  // says and echoed as any text is written; Enter ends it; a key that means
  // nothing rings the bell. An extended key reads as 0, then its scan code;
  // a key that means nothing as kMeaninglessByte, with nothing after it.
  std::optional<std::string> read_line();
  std::optional<std::int16_t> read_integer();
  // The same grammar in 32 bits, for a number that may pass 32767.
  std::optional<std::int32_t> read_integer32();
  std::optional<std::uint8_t> read_key();

  // Throws BreakStop or SignalStop when one is pending.
  void check_stop();

  // For the error report, the device prompt and tests.
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  TextArea& output() { return windows_.back().area; }
  int program_window_count() const { return static_cast<int>(windows_.size()) - 1; }
  // Shows the screen and waits for the next key (no echo, no translation).
  Key wait_key(Position cursor);
  Key wait_key() { return wait_key(output().screen_cursor()); }
  void discard_typeahead();
  void bell() { terminal_.bell(); }
  // Shows the screen without waiting, with the cursor hidden.
  void present() { terminal_.present(screen_, output().screen_cursor(), false); }

 private:
  struct Window {
    int number = 0;
    Rectangle outer;
    TextArea area;
    std::vector<Cell> saved;  // the cells of `outer` when the next window was made
  };

  void draw_frame(const Rectangle& r, std::uint8_t attribute, std::string_view title);
  void save_cells(Window& window);
  static const Cell& saved_cell(const Window& window, int row, int column);

  Terminal& terminal_;
  Screen screen_;
  std::vector<Window> windows_;  // windows_[0] is the base window
  std::optional<std::uint8_t> pending_scan_;
};

}  // namespace zachet::console
