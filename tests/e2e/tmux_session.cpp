/*
 * Runs a program inside a private tmux server and reads back its screen, cursor, exit status and
 * terminal modes. The TmuxSession constructor writes a shell script into a scratch directory and
 * has tmux run it; from then on each query or keystroke is a separate short-lived tmux command
 * sent through run_process to the session's socket. The script reports through files in that
 * directory, which the waiting methods poll. The functions at the end cut captured text into
 * lines, code points and styled cells.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/file_bytes.h"

extern char** environ;

namespace zachet::e2e {

namespace {

constexpr auto kPollInterval = 50ms;

// Single quotes keep everything literal for the shell except the quote itself, which closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

// The test's environment for tmux itself: a UTF-8 client, not nested in
// any tmux the tests may have been started from.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    if (setting.starts_with("TMUX=") || setting.starts_with("TMUX_PANE=") ||
        setting.starts_with("LC_ALL=") || setting.starts_with("LANG="))
      continue;
    env.emplace_back(setting);
  }
  env.emplace_back("LC_ALL=C.UTF-8");
  env.emplace_back("LANG=C.UTF-8");
  return env;
}

}  // namespace

// Spawns the child, gathers both output streams until each reaches end of file or the deadline
// passes, then reaps it. If the pipes or the spawn fail, status stays -1, which no exited or
// signalled child yields.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          std::chrono::milliseconds timeout) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the copies made by dup2 on its
  // standard descriptors stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  // These pointers borrow from env, which must stay alive and unchanged until the spawn has
  // returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or the reads below would never see end of file once the
  // child exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::array<pollfd, 2> fds{pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
  // Both pipes are drained in one loop, since a child blocked on a full error pipe would never
  // finish its output.
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    // A wait of at most 100 ms brings control back to the deadline check even when the child is
    // silent.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (open_pipes > 0) kill(pid, SIGKILL);  // hung: do not hang the suite too
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  // Reaps the child so no zombie is left; a wait interrupted by a signal is simply repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  // A child killed at the deadline by SIGKILL, signal 9, reports 137.
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

bool tmux_available() {
  return run_process({"tmux", "-V"}).status == 0;
}

TmuxSession::TmuxSession(const SessionOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zachet-e2e-XXXXXX").string();
  // mkdtemp fills in the template in place. On failure dir_ stays empty and started_ false, so the
  // destructor has nothing to undo.
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  // A server of its own, its socket in the scratch directory: tmux leaves
  // the socket behind when the server is killed.
  socket_ = (dir_ / "tmux.socket").string();
  for (const auto& [name, contents] : options.files) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << contents;
  }
  if (options.prepare) options.prepare(dir_);

  std::ostringstream script;
  // tmux itself runs under the UTF-8 locale from child_environment, so the script clears those
  // variables before setting the ones under test. The inner sh writes its own pid and then execs
  // the program, which keeps that pid.
  script << "cd " << shell_quote(dir_.string()) << " || exit 99\n"
         << "unset LC_ALL LC_CTYPE LC_MESSAGES ESCDELAY TMUX TMUX_PANE\n"
         << "export TERM=" << shell_quote(options.term) << " LANG=" << shell_quote(options.lang)
         << "\n";
  for (const std::string& setting : options.environment)
    script << "export " << shell_quote(setting) << "\n";
  // The break key signals the whole foreground group: the shell must live on
  // to record the status (a caught signal is not inherited by the program).
  script << "trap : INT QUIT\n"
         << "ulimit -c 0\n"
         << "echo 'shell before the run'\n"
         << "stty -g > stty.before\n"
         << "sh -c 'echo $$ > program.pid; exec \"$0\" \"$@\"'";
  // The first word after the inner script becomes its $0 and the rest its $@, so the exec line
  // runs the prefix if there is one, otherwise the program itself.
  for (const std::string& word : options.command_prefix) script << " " << shell_quote(word);
  script << " " << shell_quote(options.program.empty() ? ZACHET_PROGRAM : options.program);
  for (const std::string& word : options.arguments) script << " " << shell_quote(word);
  // The status is saved before stty can overwrite it, and its file appears last, by rename, so
  // whoever sees it finds a whole number and a finished stty.after. The closing sleep keeps the
  // pane alive, so its final screen can still be captured.
  script << " 2> stderr.txt\n"
         << "code=$?\n"
         << "stty -g > stty.after\n"
         << "echo 'shell after the run'\n"
         << "echo \"$code\" > status.tmp && mv status.tmp status\n"
         << "exec sleep 600\n";
  {
    std::ofstream out(dir_ / "run.sh");
    out << script.str();
  }
  // An empty configuration keeps the user's tmux settings out of the test.
  started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-s", "e2e", "-x",
                   std::to_string(options.width), "-y", std::to_string(options.height), "sh",
                   (dir_ / "run.sh").string()})
                 .status == 0;
}

TmuxSession::~TmuxSession() {
  // The server goes first, so that its pane is not left working in a directory being removed.
  if (started_) tmux({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

ProcessResult TmuxSession::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
  return run_process(arguments);
}

std::string TmuxSession::screen() const {
  return tmux({"capture-pane", "-p", "-t", "e2e"}).out;
}

std::string TmuxSession::styled_screen() const {
  return tmux({"capture-pane", "-p", "-e", "-t", "e2e"}).out;
}

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tested before the clock, so it is tried at least once even with a zero
    // timeout.
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::wait_until(const std::function<bool(const std::string&)>& ready,
                             std::chrono::milliseconds timeout) const {
  return wait_for([&] { return ready(screen()); }, timeout);
}

bool TmuxSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) const {
  return wait_until([text](const std::string& s) { return s.find(text) != std::string::npos; },
                    timeout);
}

void TmuxSession::keys(const std::vector<std::string>& names) const {
  std::vector<std::string> arguments{"send-keys", "-t", "e2e"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  tmux(arguments);
}

void TmuxSession::type(std::string_view text) const {
  // With -l the text is sent as characters: the word Enter is typed as five letters, whereas
  // keys() would press the key.
  tmux({"send-keys", "-t", "e2e", "-l", std::string(text)});
}

void TmuxSession::resize(int width, int height) const {
  tmux({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
  // Existence alone is enough to wait for, because the script renames the file into place when it
  // is complete.
  if (!wait_for([&] { return std::filesystem::exists(dir_ / "status"); }, timeout))
    return std::nullopt;
  return std::stoi(read("status"));
}

std::optional<pid_t> TmuxSession::program_pid() const {
  const std::string text = read("program.pid");
  if (text.empty()) return std::nullopt;
  return static_cast<pid_t>(std::stol(text));
}

std::string TmuxSession::pane_tty() const {
  std::string tty = tmux({"display-message", "-p", "-t", "e2e", "#{pane_tty}"}).out;
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  return tty;
}

TmuxSession::Cursor TmuxSession::cursor() const {
  std::istringstream in(
      tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y} #{cursor_flag}"}).out);
  Cursor cursor;
  int flag = 0;
  // The cursor counts as visible only if all three numbers were read and the flag is not zero.
  if (in >> cursor.column >> cursor.row >> flag) cursor.visible = flag != 0;
  return cursor;
}

std::string TmuxSession::read(std::string_view name) const {
  return testing::file_bytes(dir_ / name);
}

std::string TmuxSession::display(std::string_view format) const {
  std::string text = tmux({"display-message", "-p", "-t", "e2e", std::string(format)}).out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Blank rows in the middle are kept, but a final newline adds no extra row: "a\n\nb\n" gives
  // three lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// Sequence length from the lead byte. A stray continuation byte counts as one, so callers always
// move forward.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Applies one SGR parameter list to a cell style.
void apply_sgr(const std::vector<int>& codes, StyledCell& style) {
  // A bare ESC[m carries no parameters and means a full reset, like code 0.
  if (codes.empty()) {
    style = StyledCell{};
    return;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      style = StyledCell{};
    } else if (code == 1) {
      style.bold = true;
    } else if (code == 22) {
      style.bold = false;
    } else if (code == 7) {
      style.reverse = true;
    } else if (code == 27) {
      style.reverse = false;
    } else if (code >= 30 && code <= 37) {
      style.foreground = code - 30;
    } else if (code == 39) {
      style.foreground = -1;
    } else if (code >= 40 && code <= 47) {
      style.background = code - 40;
    } else if (code == 49) {
      style.background = -1;
    } else if (code >= 90 && code <= 97) {
      // Bright colours follow the eight basic ones in the palette: 91 becomes 9, where 31 becomes
      // 1.
      style.foreground = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      style.background = code - 100 + 8;
    } else if ((code == 38 || code == 48) && i + 1 < codes.size()) {
      int colour = -1;
      if (codes[i + 1] == 5 && i + 2 < codes.size()) {
        // The index and its selector are consumed here, so in 38;5;1 the final 1 sets the colour
        // and is not taken for bold.
        colour = codes[i + 2];
        i += 2;
      } else if (codes[i + 1] == 2) {
        // Skips the selector and three components; the colour is left at -1, the same as the
        // default.
        i += 4;  // direct colour: not a palette index
      }
      (code == 38 ? style.foreground : style.background) = colour;
    }
  }
}

}  // namespace

std::string cells_of(std::string_view line, int column, int count) {
  std::string out;
  int index = 0;
  // index counts code points while i counts bytes. For "Введите", column 2 and count 3 skip four
  // bytes and return "еди"; a line that is too short gives fewer cells.
  for (std::size_t i = 0; i < line.size() && index < column + count; ++index) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(line[i]));
    if (index >= column) out.append(line.substr(i, length));
    i += length;
  }
  return out;
}

// Walks the capture once, keeping a running style that escapes change and each glyph copies.
// ESC[1;31mA yields one cell, A, bold with foreground 1.
std::vector<std::vector<StyledCell>> parse_styled(const std::string& capture) {
  std::vector<std::vector<StyledCell>> rows(1);
  StyledCell style;
  for (std::size_t i = 0; i < capture.size();) {
    const char c = capture[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      // Only sequences ending in m change the style; others are skipped, and one cut off by the
      // end of the capture ends the loop.
      if (end < capture.size() && capture[end] == 'm') {
        std::vector<int> codes;
        std::istringstream parameters(capture.substr(i + 2, end - i - 2));
        for (std::string part; std::getline(parameters, part, ';');)
          codes.push_back(part.empty() ? 0 : std::stoi(part));
        apply_sgr(codes, style);
      }
      i = end + 1;
      continue;
    }
    const std::size_t length = utf8_length(static_cast<unsigned char>(c));
    StyledCell cell = style;
    cell.glyph = capture.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  // A trailing newline has opened a row that holds nothing; an empty capture likewise gives no
  // rows.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace zachet::e2e
