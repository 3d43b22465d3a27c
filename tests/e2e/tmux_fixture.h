#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/tmux_session.h"

namespace zachet::e2e {

// Texts of the dialogue that both suites wait for.
inline constexpr char kAskDebtor[] = "Введите первого должника: ";
inline constexpr char kAskAmount[] = "Введите сумму: ";
inline constexpr char kPressAnyKey[] = "Для завершения работы нажмите любую клавишу.";
// What the shell around the program prints on either side of the run.
inline constexpr char kShellBefore[] = "shell before the run";
inline constexpr char kShellAfter[] = "shell after the run";

// One row of pane text; empty past the last.
std::string line_at(const std::string& screen, std::size_t row);
// A glyph `count` times: a frame's edge, a blank row.
std::string repeat(std::string_view glyph, int count);

// A test with the program in a tmux pane; skipped where there is no tmux.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { session_.reset(); }

  // Starts the program; the session lasts until the test ends.
  TmuxSession& start(const SessionOptions& options = {});
  // ... and waits until `ready` holds for the screen.
  TmuxSession& start_until(const SessionOptions& options,
                           const std::function<bool(const std::string&)>& ready);

  // The run is over with this status and the tty modes as found.
  static void expect_exit(const TmuxSession& session, int status);

  std::unique_ptr<TmuxSession> session_;
};

}  // namespace zachet::e2e
