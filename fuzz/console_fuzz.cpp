// Random windows, output and key streams on the console model. Whatever
// comes, output and the cursor stay inside the current window's usable
// area, nothing outside it changes, and a line read never passes 127 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/stop.h"
#include "console/console.h"
#include "support/headless_terminal.h"

namespace {

using namespace zachet::console;
using zachet::BreakStop;
using zachet::RunTimeError;
using zachet::testing::HeadlessTerminal;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// The rectangle the current window may write in, and the screen outside it.
struct Guard {
  Rectangle area;
  Screen before;
  void take(Console& console) {
    area = console.output().bounds;
    before = console.screen();
  }
  void verify(const Console& console, const TextArea& output) const {
    check(output.cursor.row >= 0 && output.cursor.row < area.height);
    check(output.cursor.column >= 0 && output.cursor.column < area.width);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!area.contains(r, c)) check(console.screen().at(r, c) == before.at(r, c));
  }
};

void queue_keys(HeadlessTerminal& terminal, Input& in, int count) {
  for (int i = 0; i < count && !in.empty(); ++i) {
    const std::uint8_t byte = in.next();
    if (byte == 0xFE) {
      terminal.push_key(extended_key(in.next()));
    } else {
      terminal.push_byte(byte);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  HeadlessTerminal terminal;
  Console console(terminal);
  Guard guard;
  guard.take(console);
  try {
    while (!in.empty()) {
      const std::uint8_t op = in.next() % 8;
      switch (op) {
        case 0: {  // a window of any geometry; misuse must be a run-time error
          const WindowSpec layout{
              in.next(),      in.next(),      static_cast<std::uint8_t>(in.next() & 1 ? 0x2C : 0),
              "TITLE",        in.next() % 27, in.next() % 82,
              in.next() % 27, in.next() % 82};
          try {
            console.make_window(layout);
          } catch (const RunTimeError&) {
          }
          guard.take(console);
          break;
        }
        case 1:
          try {
            console.remove_window();
          } catch (const RunTimeError&) {
          }
          guard.take(console);
          break;
        case 2: {
          std::string text;
          for (int n = in.next() % 100; n > 0; --n) text.push_back(static_cast<char>(in.next()));
          console.write_text(text);
          break;
        }
        case 3:
          console.new_line();
          break;
        case 4:
          console.write_integer(static_cast<std::int16_t>(in.next() << 8 | in.next()));
          break;
        case 5: {
          queue_keys(terminal, in, in.next());
          const auto line = console.read_line();
          if (line) check(line->size() <= Console::kLineCapacity);
          break;
        }
        case 6:
          queue_keys(terminal, in, in.next());
          console.read_integer();
          break;
        case 7:
          queue_keys(terminal, in, 1);
          console.read_key();
          break;
      }
      guard.verify(console, console.output());
    }
  } catch (const BreakStop&) {
    // The key script ran out at a wait.
  }
  return 0;
}
