#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zachet::e2e {

using namespace std::chrono_literals;

// A finished child process; status is its exit code, or 128 + the signal
// that killed it, as a shell reports it.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] from PATH with standard input from `input`, no terminal;
// past `timeout` it is killed.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::string& input = "/dev/null",
                          std::chrono::milliseconds timeout = 20s);

bool tmux_available();

// Polls `ready` every 50 ms until it holds or the time is up.
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 10s);

struct SessionOptions {
  int width = 80;
  int height = 25;
  std::string term = "tmux-256color";
  std::string lang = "C.UTF-8";
  // Extra NAME=value settings for the program.
  std::vector<std::string> environment;
  // Files to create in the working directory first: name, contents.
  std::vector<std::pair<std::string, std::string>> files;
  // Runs on the working directory after the files are made, before the
  // program starts: modes, owners, odd kinds of file.
  std::function<void(const std::filesystem::path&)> prepare;
  // The program to run; empty for the one under test.
  std::string program;
  // Its arguments.
  std::vector<std::string> arguments;
  // Words run before the program, each exec'ing the next (prlimit, setpriv),
  // so program_pid() is still the program's.
  std::vector<std::string> command_prefix;
};

// One run of the program in a detached pane of a private tmux server.
// A shell around it records `stty -g` before and after, the exit status,
// and the program's pid, in files of a fresh working directory.
class TmuxSession {
 public:
  explicit TmuxSession(const SessionOptions& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  const std::filesystem::path& dir() const { return dir_; }

  // The pane as text, one line per row.
  std::string screen() const;
  // The same with SGR escapes for the colours and attributes.
  std::string styled_screen() const;

  // Polls the pane until `ready` holds for its text or the time is up.
  bool wait_until(const std::function<bool(const std::string&)>& ready,
                  std::chrono::milliseconds timeout = 10s) const;
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 10s) const;

  // tmux key names (Enter, Escape, C-c, Left, ...).
  void keys(const std::vector<std::string>& names) const;
  // Literal text, UTF-8.
  void type(std::string_view text) const;
  void resize(int width, int height) const;

  // The shell's record of the exit status, once the program has ended.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = 10s) const;
  std::optional<pid_t> program_pid() const;
  std::string pane_tty() const;
  struct Cursor {
    int column = -1;
    int row = -1;
    bool visible = false;
  };
  Cursor cursor() const;
  std::string read(std::string_view name) const;
  // A tmux format expanded for the pane (#{pane_title}, #{alternate_on}...).
  std::string display(std::string_view format) const;

 private:
  ProcessResult tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  std::filesystem::path dir_;
  bool started_ = false;
};

// The code points [column, column + count) of one line of pane text.
std::string cells_of(std::string_view line, int column, int count);
std::vector<std::string> lines_of(const std::string& text);

// A pane cell as captured with escapes; colours are indexes, -1 the default.
struct StyledCell {
  std::string glyph;
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

// Parses `capture-pane -p -e` output; the style carries across lines.
std::vector<std::vector<StyledCell>> parse_styled(const std::string& capture);

}  // namespace zachet::e2e
