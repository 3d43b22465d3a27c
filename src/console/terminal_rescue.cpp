/*
 * Keeps a copy of the terminal modes and reset bytes so that a signal handler can put the terminal
 * back. Arming fills the state, and rescue_terminal uses it at most once per arming.
 */
#include "console/terminal_rescue.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>

namespace zachet::console {

namespace {

// Read by the fatal signal handler; written only while it cannot run for
// this state (armed is cleared first, set last).
struct RescueState {
  volatile std::sig_atomic_t armed = 0;
  int tty = -1;
  termios modes{};
  char reset[256]{};
  std::size_t reset_size = 0;
};
RescueState rescue_state;

}  // namespace

void arm_terminal_rescue(int tty, const termios& modes, std::string_view reset) {
  rescue_state.armed = 0;
  rescue_state.tty = tty;
  rescue_state.modes = modes;
  // The string is copied, so the caller's buffer need not outlive this call; only the first 256
  // bytes are kept.
  rescue_state.reset_size = std::min(reset.size(), sizeof rescue_state.reset);
  std::copy_n(reset.data(), rescue_state.reset_size, rescue_state.reset);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rescue_state.armed = 1;
}

void disarm_terminal_rescue() {
  rescue_state.armed = 0;
}

void rescue_terminal() {
  if (!rescue_state.armed) return;
  // A second call, or a signal arriving during the first, finds nothing armed and returns.
  rescue_state.armed = 0;
  // tcsetattr and write are both on the POSIX list of functions a signal handler may call.
  tcsetattr(rescue_state.tty, TCSANOW, &rescue_state.modes);
  const char* bytes = rescue_state.reset;
  std::size_t left = rescue_state.reset_size;
  while (left > 0) {
    const ssize_t written = write(rescue_state.tty, bytes, left);
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace zachet::console
