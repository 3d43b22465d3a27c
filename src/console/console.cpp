/*
 * Keeps a stack of windows over one shared cell screen and reads keys, lines and integers through
 * the terminal. Output changes cells only; they reach the terminal when a key is awaited or the
 * screen is presented. Each window's cells are saved when another is made above it, and removal
 * rebuilds the screen from those copies. Pending stops surface as exceptions from output and key
 * waits.
 */
#include "console/console.h"

#include "base/error_numbers.h"
#include "base/stop.h"
#include "console/integer_text.h"
#include "console/line_echo.h"

namespace zachet::console {

namespace box {
// CP866 bytes of the single-line box glyphs, such as 0xDA for U+250C and 0xC4 for U+2500.
constexpr std::uint8_t kTopLeft = 0xDA;
constexpr std::uint8_t kTopRight = 0xBF;
constexpr std::uint8_t kBottomLeft = 0xC0;
constexpr std::uint8_t kBottomRight = 0xD9;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;
}  // namespace box

namespace {

// Where screen cell (row, column) is kept among the saved cells of `outer`, row by row.
std::size_t saved_index(const Rectangle& outer, int row, int column) {
  // Offsets count from the window's own corner: with top 5, left 10 and width 20, cell (6, 12) is
  // at 1 * 20 + 2 = 22.
  return static_cast<std::size_t>(row - outer.top) * static_cast<std::size_t>(outer.width) +
         static_cast<std::size_t>(column - outer.left);
}

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal) {
  // The terminal cannot be read back, so the screen as found is blank.
  Window base;
  // The base window covers the whole screen, so every cell belongs to at least one window;
  // remove_window relies on that.
  base.outer = Rectangle{0, 0, kRows, kColumns};
  base.area.bounds = base.outer;
  base.area.attribute = attribute(Colour::black, Colour::light_grey);
  windows_.push_back(std::move(base));
  save_cells(windows_.back());
}

void Console::check_stop() {
  switch (terminal_.pending_stop()) {
    case StopRequest::none:
      return;
    case StopRequest::break_key:
      throw BreakStop{};
    case StopRequest::terminate:
      throw SignalStop{terminal_.stop_signal()};
  }
}

// Copies whatever the screen shows inside the window's outer rectangle, frame included, replacing
// any earlier copy.
void Console::save_cells(Window& window) {
  const Rectangle& r = window.outer;
  window.saved.resize(static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.width));
  for (int row = 0; row < r.height; ++row)
    for (int column = 0; column < r.width; ++column)
      window.saved[saved_index(r, r.top + row, r.left + column)] =
          screen_.at(r.top + row, r.left + column);
}

const Cell& Console::saved_cell(const Window& window, int row, int column) {
  const Rectangle& r = window.outer;
  return window.saved[saved_index(r, row, column)];
}

void Console::make_window(const WindowSpec& layout) {
  const bool framed = layout.frame_attribute != 0;
  // A frame takes one cell on each side, so 3 is the least size that leaves a cell inside.
  const int least = framed ? 3 : 1;
  // All checks come before the first change to the screen or the stack, so a refused window leaves
  // both as they were.
  if (layout.top < 0 || layout.left < 0 || layout.height < least || layout.width < least ||
      layout.top + layout.height > kRows || layout.left + layout.width > kColumns)
    throw_run_time_error(errors::kWindowDoesNotFit, call_sites::kWindow);
  if (layout.number < 1 || layout.number > 127)
    throw_run_time_error(errors::kWindowNumber, call_sites::kWindow);
  if (program_window_count() >= kMaxProgramWindows) throw_run_time_error(errors::kTooManyWindows);

  // This must precede the drawing below: the window now on top is about to be covered, and these
  // cells are what remove_window puts back.
  save_cells(windows_.back());

  Window window;
  window.number = layout.number;
  window.outer = Rectangle{layout.top, layout.left, layout.height, layout.width};
  window.area.attribute = layout.screen_attribute;
  window.area.bounds =
      framed ? Rectangle{layout.top + 1, layout.left + 1, layout.height - 2, layout.width - 2}
             : window.outer;
  if (framed) draw_frame(window.outer, layout.frame_attribute, layout.title);
  const Rectangle& inner = window.area.bounds;
  for (int row = inner.top; row < inner.top + inner.height; ++row)
    for (int column = inner.left; column < inner.left + inner.width; ++column)
      screen_.at(row, column) = Cell{' ', layout.screen_attribute};
  windows_.push_back(std::move(window));
}

void Console::draw_frame(const Rectangle& r, std::uint8_t attribute, std::string_view title) {
  const int right = r.left + r.width - 1;
  const int bottom = r.top + r.height - 1;
  for (int column = r.left + 1; column < right; ++column) {
    screen_.at(r.top, column) = Cell{box::kHorizontal, attribute};
    screen_.at(bottom, column) = Cell{box::kHorizontal, attribute};
  }
  for (int row = r.top + 1; row < bottom; ++row) {
    screen_.at(row, r.left) = Cell{box::kVertical, attribute};
    screen_.at(row, right) = Cell{box::kVertical, attribute};
  }
  // The corners come last because the loops above leave them out.
  screen_.at(r.top, r.left) = Cell{box::kTopLeft, attribute};
  screen_.at(r.top, right) = Cell{box::kTopRight, attribute};
  screen_.at(bottom, r.left) = Cell{box::kBottomLeft, attribute};
  screen_.at(bottom, right) = Cell{box::kBottomRight, attribute};

  // A title longer than the space between the corners is cut, so it cannot overwrite them.
  const std::string_view shown = title.substr(0, static_cast<std::size_t>(r.width - 2));
  if (shown.empty()) return;
  // An odd spare cell goes to the left: width 20 and a title of 5 give (19 - 5) / 2 = 7 cells
  // before it and 6 after. A title of full width gets 0.
  const int padding = (r.width - 1 - static_cast<int>(shown.size())) / 2;
  int column = r.left + 1 + padding;
  for (const char c : shown)
    screen_.at(r.top, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

void Console::remove_window() {
  // The base window is not counted, so it can never be removed.
  if (program_window_count() < 1)
    throw_run_time_error(errors::kNoWindowToRemove, call_sites::kWindow);
  // Moved out before the pop, because its rectangle is still needed to find the uncovered cells.
  const Window removed = std::move(windows_.back());
  windows_.pop_back();

  const Window& current = windows_.back();
  const Rectangle& cr = current.outer;
  // The window now on top is restored whole, from the copy taken when the removed one was made,
  // even where the two did not overlap.
  for (int row = cr.top; row < cr.top + cr.height; ++row)
    for (int column = cr.left; column < cr.left + cr.width; ++column)
      screen_.at(row, column) = saved_cell(current, row, column);

  const Rectangle& rr = removed.outer;
  for (int row = rr.top; row < rr.top + rr.height; ++row) {
    for (int column = rr.left; column < rr.left + rr.width; ++column) {
      if (cr.contains(row, column)) continue;
      // Cells outside the current window come from the nearest older window that contains them.
      // The search skips the current window and ends at the base window at the latest.
      for (auto it = windows_.rbegin() + 1; it != windows_.rend(); ++it) {
        if (it->outer.contains(row, column)) {
          screen_.at(row, column) = saved_cell(*it, row, column);
          break;
        }
      }
    }
  }
}

void Console::write_text(std::string_view bytes) {
  // Checked first, so a pending stop leaves the text unwritten.
  check_stop();
  write_bytes(screen_, output(), bytes);
}

void Console::write_integer(long value) {
  write_text(integer_text(value));
}

void Console::new_line() {
  check_stop();
  write_new_line(screen_, output());
}

Key Console::wait_key(Position cursor) {
  // A wait that ends without a key goes round again, so check_stop can throw for a stop that
  // arrived meanwhile.
  for (;;) {
    check_stop();
    terminal_.present(screen_, cursor, true);
    Key key;
    if (terminal_.wait_key(key)) return key;
  }
}

void Console::discard_typeahead() {
  // The second half of an extended key counts as typeahead too; left here, it would be the next
  // read_key result.
  pending_scan_.reset();
  terminal_.discard_typeahead();
}

std::optional<std::uint8_t> Console::read_key() {
  // An extended key takes two calls: one with scan code 59 reads as 0, then as 59. This second
  // half does not go through wait_key, so it checks for a stop itself.
  if (pending_scan_) {
    check_stop();
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  const Key key = wait_key();
  if (key.meaningless()) return kMeaninglessByte;
  if (key.extended()) {
    pending_scan_ = key.scan;
    return 0;
  }
  if (key.byte == keys::kCtrlZ) return std::nullopt;
  return key.byte;
}

std::optional<std::string> Console::read_line() {
  check_stop();
  pending_scan_.reset();  // a scan code left by a key read is no text
  // The reference stays valid during the loop because no window is made or removed while a line is
  // read.
  TextArea& area = output();
  LineEcho echo(screen_, area);
  LineEdit edit;
  for (;;) {
    // wait_key shows the cursor at the output area's position, so it has to follow the edit
    // position before each wait.
    area.cursor = echo.cursor_at(edit.position());
    const Key key = wait_key();
    if (key.meaningless()) {
      terminal_.bell();
      continue;
    }
    if (!key.extended() && key.byte == keys::kEnter) {
      // Editing may have left the cursor inside the line; moving it to the end keeps the new line
      // from starting in the middle of the text.
      area.cursor = echo.cursor_at(edit.text().size());
      write_new_line(screen_, area);
      return edit.text();
    }
    if (!key.extended() && key.byte == keys::kEscape) {
      // Esc drops the text and writes no new line; later output goes on from the end of what was
      // typed.
      area.cursor = echo.cursor_at(edit.text().size());
      return std::nullopt;
    }
    if (edit.press(key)) echo.show(edit.text());
  }
}

std::optional<std::int16_t> Console::read_integer() {
  const auto line = read_line();
  // Esc and text that is no integer both give nullopt, so the caller cannot tell them apart.
  if (!line) return std::nullopt;
  return parse_integer_text(*line);
}

std::optional<std::int32_t> Console::read_integer32() {
  const auto line = read_line();
  if (!line) return std::nullopt;
  // Here 40000 is accepted, while read_integer has no room for it in 16 bits.
  return parse_integer_text<std::int32_t>(*line);
}

}  // namespace zachet::console
