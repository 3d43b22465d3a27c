// The line editor behind Console::read_line.
#include <string>

#include "console/console.h"

namespace zachet::console {

namespace {

// Tabs count as text (so "\t12" is no number); other control bytes are keys.
bool insertable(std::uint8_t byte) {
  // The byte is unsigned, so values from 0x80 up pass as text too.
  return (byte >= 0x20 && byte != 0x7F) || byte == '\t';
}

// The editor's text on screen, from a start cell, wrapping like any output.
class EchoedText {
 public:
  // The area's cursor at construction becomes the cell of offset 0, so the cursor must already
  // stand where the input begins.
  EchoedText(Screen& screen, TextArea& area)
      : screen_(screen), area_(area), start_(area.cursor), scrolls_seen_(area.scroll_count) {}

  // Shows `text`, blanks what `old_size` covered beyond it.
  void render(const std::string& text, std::size_t old_size) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Scrolling has to come before put, which drops a cell outside the area.
      make_visible(i);
      put(i, Cell{static_cast<std::uint8_t>(text[i]), area_.attribute});
    }
    // With width 10 and a start in column 0, 10 bytes fill the row and offset 10 falls on the next
    // one, which may need a scroll.
    make_visible(text.size());  // filling the last column moves on at once
    // When a deletion shortens the text from 5 bytes to 4, this blanks offset 4, where the last
    // byte stood.
    for (std::size_t i = text.size(); i < old_size; ++i) put(i, Cell{' ', area_.attribute});
  }

  Position cell_of(std::size_t offset) {
    follow_scrolls();
    // Counts cells from column 0 of the start row: start column 5, offset 80 and width 78 give 85,
    // which is one row down, column 7.
    const std::size_t linear = static_cast<std::size_t>(start_.column) + offset;
    const auto width = static_cast<std::size_t>(area_.bounds.width);
    return {start_.row + static_cast<int>(linear / width), static_cast<int>(linear % width)};
  }

 private:
  void follow_scrolls() {
    // Moves the start up by the scrolls since the last look only, so repeated calls do not
    // subtract the same scroll twice. The row turns negative once the start has left the area.
    start_.row -= area_.scroll_count - scrolls_seen_;
    scrolls_seen_ = area_.scroll_count;
  }

  // The loop ends because cell_of takes in each scroll counted in scroll_count and so returns a
  // smaller row.
  void make_visible(std::size_t offset) {
    while (cell_of(offset).row >= area_.bounds.height) scroll_up(screen_, area_);
  }

  void put(std::size_t offset, Cell cell) {
    const Position p = cell_of(offset);
    if (p.row < 0 || p.row >= area_.bounds.height) return;
    screen_.at(area_.bounds.top + p.row, area_.bounds.left + p.column) = cell;
  }

  Screen& screen_;
  TextArea& area_;
  Position start_;
  int scrolls_seen_;
};

}  // namespace

// Gives the text on Enter, which may be empty, and nullopt on Escape, so a caller can tell an
// empty input from a cancelled one.
std::optional<std::string> Console::read_line() {
  check_stop();
  pending_scan_.reset();  // a scan code left by a key read is no text
  TextArea& area = output();
  EchoedText echo(screen_, area);
  std::string text;
  std::size_t position = 0;

  auto cursor_at = [&](std::size_t offset) {
    Position p = echo.cell_of(offset);
    // A position scrolled off the top has no cell to show, so the cursor rests in the area's first
    // one.
    if (p.row < 0) p = {0, 0};
    area.cursor = p;
  };

  for (;;) {
    cursor_at(position);
    const Key key = wait_key();
    // Taken before the edit, since render needs the earlier size to know how far to blank.
    const std::size_t old_size = text.size();
    if (key.extended()) {
      switch (key.scan) {
        case keys::kScanLeft:
          if (position > 0) --position;
          break;
        case keys::kScanRight:
          if (position < text.size()) ++position;
          break;
        case keys::kScanHome:
          position = 0;
          break;
        case keys::kScanEnd:
          position = text.size();
          break;
        case keys::kScanDelete:
          if (position < text.size()) {
            text.erase(position, 1);
            echo.render(text, old_size);
          }
          break;
        default:
          break;
      }
      continue;
    }
    switch (key.byte) {
      case keys::kEnter:
        // The position may be inside the text; going to its end first keeps the new line from
        // starting in the middle of a wrapped input.
        cursor_at(text.size());
        write_new_line(screen_, area);
        return text;
      case keys::kEscape:
        cursor_at(text.size());
        return std::nullopt;
      case keys::kBackspace:
        if (position > 0) {
          text.erase(--position, 1);
          echo.render(text, old_size);
        }
        break;
      default:
        if (insertable(key.byte) && text.size() < kLineCapacity) {
          text.insert(position++, 1, static_cast<char>(key.byte));
          echo.render(text, old_size);
        }
        break;
    }
  }
}

}  // namespace zachet::console
