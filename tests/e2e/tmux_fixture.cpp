/*
 * Drives a program in a tmux pane and checks what it shows and leaves behind. A test starts a
 * session, held in session_ until TearDown, acts on it, and expect_exit then compares the records
 * kept by the session's shell.
 */
#include "e2e/tmux_fixture.h"

namespace zachet::e2e {

std::string repeat(std::string_view glyph, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += glyph;
  return out;
}

std::string line_at(const std::string& screen, std::size_t row) {
  const auto lines = lines_of(screen);
  return row < lines.size() ? lines[row] : std::string();
}

void TmuxTest::SetUp() {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
}

TmuxSession& TmuxTest::start(const SessionOptions& options) {
  // Replaces any earlier session, so a reference from a previous call no longer holds.
  session_ = std::make_unique<TmuxSession>(options);
  EXPECT_TRUE(session_->started()) << "tmux did not start";
  return *session_;
}

TmuxSession& TmuxTest::start_until(const SessionOptions& options,
                                   const std::function<bool(const std::string&)>& ready) {
  TmuxSession& session = start(options);
  EXPECT_TRUE(session.wait_until(ready)) << session.screen();
  return session;
}

void TmuxTest::expect_exit(const TmuxSession& session, int status) {
  const auto exit_status = session.wait_for_exit();
  ASSERT_TRUE(exit_status.has_value()) << session.screen();
  EXPECT_EQ(*exit_status, status) << session.read("stderr.txt");
  const std::string before = session.read("stty.before");
  // Two empty records would compare equal below and prove nothing.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(session.read("stty.after"), before);
}

}  // namespace zachet::e2e
