#include "console/curses_terminal.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <utility>

#include "base/stop_flags.h"
#include "console/colour_style.h"
#include "console/curses_include.h"
#include "console/glyph_table.h"
#include "console/key_decoder.h"
#include "console/terminal_layout.h"
#include "console/terminal_locale.h"
#include "console/terminal_rescue.h"

namespace zachet::console {

namespace {

// Short enough that a signal ends a key wait at once, long enough not to spin.
constexpr int kPollMilliseconds = 50;
constexpr int kEscapeDelayMilliseconds = 25;
constexpr unsigned char kQuitCharacter = 0x1C;  // Ctrl-\, the break key

// tigetstr gives (char*)-1 for a name that is no string capability.
bool capability_present(const char* value) {
  return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

// A terminfo string without its padding ($<...>), for writing raw bytes.
std::string without_padding(const char* capability) {
  std::string out;
  if (!capability_present(capability)) return out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// Whether the locale can encode the glyph in one terminal column.
bool locale_shows(char32_t glyph) {
  const auto wide = static_cast<wchar_t>(glyph);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, wide, &state) != static_cast<std::size_t>(-1) && wcwidth(wide) == 1;
}

// Why the terminal type cannot be used, or null; defined at the end.
const char* terminal_type_problem(int output, bool& no_memory);

}  // namespace

FunctionKey function_key_of(int curses_code) {
  if (curses_code >= KEY_F(1) && curses_code <= KEY_F(12))
    return static_cast<FunctionKey>(static_cast<int>(FunctionKey::f1) + curses_code - KEY_F(1));
  switch (curses_code) {
    case KEY_ENTER:
      return FunctionKey::enter;
    case KEY_BACKSPACE:
      return FunctionKey::backspace;
    // Shift leaves the scan code of a PC cursor key as it is.
    case KEY_LEFT:
    case KEY_SLEFT:
      return FunctionKey::left;
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return FunctionKey::right;
    case KEY_UP:
      return FunctionKey::up;
    case KEY_DOWN:
      return FunctionKey::down;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:    // keypad 7
    case KEY_FIND:  // vt220's key where the PC has Home
      return FunctionKey::home;
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:      // keypad 1
    case KEY_SELECT:  // vt220's key where the PC has End
      return FunctionKey::end;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:  // keypad 9
      return FunctionKey::page_up;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:  // keypad 3
      return FunctionKey::page_down;
    case KEY_IC:
    case KEY_SIC:
      return FunctionKey::insert;
    case KEY_DC:
    case KEY_SDC:
      return FunctionKey::delete_char;
    case KEY_RESIZE:
      return FunctionKey::resize;
    default:
      return FunctionKey::none;
  }
}

struct CursesTerminal::State {
  SCREEN* screen = nullptr;
  ColourMode colours = ColourMode::none;
  std::array<char32_t, 256> glyphs{};
  Screen shown;
  Position cursor;
  bool cursor_visible = false;
  bool presented = false;
  int drawn_lines = -1;
  int drawn_columns = -1;
  bool hung_up = false;
  // What broke off an escape sequence, read again as itself.
  std::optional<TerminalInput> left_over;

  // The next character or key code within `milliseconds`, if any.
  std::optional<TerminalInput> next_input(int milliseconds) {
    if (left_over) return std::exchange(left_over, std::nullopt);
    wtimeout(stdscr, milliseconds);
    wint_t character = 0;
    const int status = wget_wch(stdscr, &character);
    if (milliseconds != kPollMilliseconds) wtimeout(stdscr, kPollMilliseconds);
    if (status == ERR) return std::nullopt;
    return TerminalInput{status == KEY_CODE_YES, static_cast<std::uint32_t>(character)};
  }
};

CursesTerminal::CursesTerminal() : state_(std::make_unique<State>()) {}

CursesTerminal::~CursesTerminal() {
  restore();
}

namespace {

// Whether a new mapping the size of a locale's largest file can still be had.
bool can_map_more() {
  constexpr std::size_t kProbe = std::size_t{512} << 10;
  void* const probe =
      mmap(nullptr, kProbe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, kProbe);
  return true;
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::open() {
  std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
  terminal->tty_ = STDIN_FILENO;
  if (tcgetattr(terminal->tty_, &terminal->original_) != 0)
    throw TerminalUnavailable{"standard input is not a terminal"};
  terminal->have_original_ = true;

  // A locale that is not there leaves the C locale; one that found no memory
  // is no run. glibc tries another file after a mapping fails, so errno may
  // say ENOENT when memory was what lacked: a fresh mapping tells them apart.
  errno = 0;
  const bool locale_taken = std::setlocale(LC_ALL, "") != nullptr;
  if (!locale_taken && (errno == ENOMEM || !can_map_more()))
    throw TerminalUnavailable{"no memory to set up the locale", true};
  settle_character_type(locale_taken);
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') throw TerminalUnavailable{"TERM is not set"};
  bool no_memory = false;
  if (const char* problem = terminal_type_problem(STDOUT_FILENO, no_memory))
    throw TerminalUnavailable{std::string("terminal type '") + type + "' " + problem, no_memory};
  State& state = *terminal->state_;
  state.screen = newterm(nullptr, stdout, stdin);
  if (state.screen == nullptr)
    throw TerminalUnavailable{"no memory to set up the terminal", true};  // its type was checked
  if (!capability_present(tigetstr(const_cast<char*>("cup"))))
    throw TerminalUnavailable{std::string("terminal type '") + type + "' cannot move the cursor"};

  // ncurses has read ESCDELAY itself when it is set.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kEscapeDelayMilliseconds);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  wtimeout(stdscr, kPollMilliseconds);

  // Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O are keys here; only
  // the break key still raises a signal.
  termios modes{};
  if (tcgetattr(terminal->tty_, &modes) == 0) {
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    modes.c_cc[VQUIT] = kQuitCharacter;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    modes.c_lflag |= ISIG;
    tcsetattr(terminal->tty_, TCSADRAIN, &modes);
  }
  def_prog_mode();

  // NO_COLOR: the colourless mode, as on a terminal without colours.
  if (!no_colour_asked(std::getenv("NO_COLOR")) && has_colors() && start_color() == OK)
    state.colours = colour_mode(true, COLORS, COLOR_PAIRS);
  if (state.colours == ColourMode::eight) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (const PairColours& p : colour_pairs(state.colours))
    init_pair(p.pair, p.foreground, p.background);

  state.glyphs = glyph_table(locale_shows);

  const std::string reset = without_padding(tigetstr(const_cast<char*>("rmcup"))) +
                            without_padding(tigetstr(const_cast<char*>("cnorm"))) +
                            without_padding(tigetstr(const_cast<char*>("sgr0")));
  arm_terminal_rescue(terminal->tty_, terminal->original_, reset);

  curs_set(0);
  return terminal;
}

void CursesTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  disarm_terminal_rescue();
  if (state_->screen != nullptr) {
    curs_set(1);
    endwin();
    delscreen(state_->screen);
    state_->screen = nullptr;
  }
  if (have_original_) tcsetattr(tty_, TCSADRAIN, &original_);
}

void CursesTerminal::present(const Screen& screen, Position cursor, bool cursor_visible) {
  State& state = *state_;
  state.shown = screen;
  state.cursor = cursor;
  state.cursor_visible = cursor_visible;
  state.presented = true;
  draw();
}

void CursesTerminal::show_cursor(bool visible) {
  if (state_->screen != nullptr) curs_set(visible ? 1 : 0);
}

void CursesTerminal::draw() {
  State& state = *state_;
  if (state.screen == nullptr || !state.presented) return;
  int lines = 0;
  int columns = 0;
  getmaxyx(stdscr, lines, columns);
  const Layout layout = layout_for(lines, columns);
  if (lines != state.drawn_lines || columns != state.drawn_columns) {
    // A new size: nothing on the terminal can be trusted any more.
    werase(stdscr);
    clearok(curscr, TRUE);
    state.drawn_lines = lines;
    state.drawn_columns = columns;
  }

  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const Cell& cell = state.shown.at(row, column);
      const CellStyle style = cell_style(cell.attribute, state.colours);
      attr_t attributes = A_NORMAL;
      if (style.bold) attributes |= A_BOLD;
      if (style.reverse) attributes |= A_REVERSE;
      const wchar_t text[2] = {static_cast<wchar_t>(state.glyphs[cell.byte]), L'\0'};
      cchar_t glyph;
      setcchar(&glyph, text, attributes, style.pair, nullptr);
      // The bottom right cell cannot move the cursor on; it is drawn anyway.
      mvwadd_wch(stdscr, row, column, &glyph);
    }
  }
  if (layout.note) {
    const std::string_view note = too_small_note(columns);
    wmove(stdscr, lines - 1, 0);
    wclrtoeol(stdscr);
    int column = 0;
    for (const char byte : note) {
      const wchar_t text[2] = {static_cast<wchar_t>(state.glyphs[static_cast<unsigned char>(byte)]),
                               L'\0'};
      cchar_t glyph;
      setcchar(&glyph, text, A_REVERSE, 0, nullptr);
      mvwadd_wch(stdscr, lines - 1, column++, &glyph);
    }
  }

  const bool cursor_shown = state.cursor_visible && state.cursor.row >= 0 &&
                            state.cursor.row < layout.rows && state.cursor.column >= 0 &&
                            state.cursor.column < layout.columns;
  if (cursor_shown) {
    wmove(stdscr, state.cursor.row, state.cursor.column);
  } else {
    show_cursor(false);
  }
  wrefresh(stdscr);
  if (cursor_shown) show_cursor(true);
}

bool CursesTerminal::wait_key(Key& key) {
  State& state = *state_;
  if (state.screen == nullptr) return false;
  for (;;) {
    if (pending_stop() != StopRequest::none) return false;
    const std::optional<TerminalInput> got = state.next_input(kPollMilliseconds);
    if (!got) {
      // A timeout or a signal, unless the terminal has gone away.
      pollfd tty{tty_, POLLIN, 0};
      if (poll(&tty, 1, 0) > 0 && (tty.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        state.hung_up = true;
      continue;
    }
    Input input;
    if (got->key_code) {
      input = decode_function_key(function_key_of(static_cast<int>(got->value)));
    } else if (got->value == keys::kEscape) {
      // ncurses hands back the ESC of a sequence its terminfo entry does not
      // list (it has waited the escape delay for a lone one); the rest is
      // already on its way.
      AfterEscape after = read_after_escape(
          [&state](bool wait) { return state.next_input(wait ? get_escdelay() : 0); });
      input = after.input;
      state.left_over = after.left_over;
    } else {
      input = decode_character(static_cast<char32_t>(got->value));
    }
    switch (input.kind) {
      case InputKind::key:
        show_cursor(false);
        key = input.key;
        return true;
      case InputKind::resize:
        draw();
        break;
      case InputKind::unmappable:
        beep();
        break;
      case InputKind::ignored:
        break;
    }
  }
}

StopRequest CursesTerminal::pending_stop() {
  if (termination_signal() != 0 || state_->hung_up) return StopRequest::terminate;
  if (break_requested()) return StopRequest::break_key;
  return StopRequest::none;
}

int CursesTerminal::stop_signal() {
  const int signal_number = termination_signal();
  if (signal_number != 0) return signal_number;
  return state_->hung_up ? SIGHUP : 0;
}

void CursesTerminal::discard_typeahead() {
  state_->left_over.reset();
  if (state_->screen != nullptr) flushinp();
}

void CursesTerminal::bell() {
  if (state_->screen != nullptr) beep();
}

}  // namespace zachet::console

// term.h names its capabilities as macros (bell, lines, columns, ...) that
// would clash with the code above.
#include <term.h>

namespace zachet::console {
namespace {

// Asks terminfo before newterm, which leaks its setup when the type is unknown.
const char* terminal_type_problem(int output, bool& no_memory) {
  int error = 0;
  errno = 0;
  if (setupterm(nullptr, output, &error) != OK) {
    no_memory = errno == ENOMEM;
    if (error == 1) return "is a hardcopy terminal";
    if (error == 0) return "is unknown";
    return "is unknown: no terminfo database";
  }
  del_curterm(set_curterm(nullptr));
  return nullptr;
}

}  // namespace
}  // namespace zachet::console
