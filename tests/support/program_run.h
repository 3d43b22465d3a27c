#pragma once

#include <gtest/gtest.h>

#include "app/program_run.h"
#include "console/console.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "support/headless_terminal.h"

namespace zachet::testing {

// Runs `dialogue(console, files)` as the program runs the dialogue, on
// `terminal` and the real files; `at_end` gets the console's screen as the
// dialogue returned or threw, before the program's own ending draws on it.
template <typename DialogueRun>
app::ProgramOutcome run_as_program(HeadlessTerminal& terminal, console::Screen& at_end,
                                   DialogueRun dialogue) {
  files::PosixSystemCalls calls;
  program::MemoryReserve reserve;
  EXPECT_TRUE(reserve.acquire());
  return app::run_program(terminal, calls, reserve,
                          [&](console::Console& console, files::FileLayer& files) {
                            try {
                              const bool ok = dialogue(console, files);
                              at_end = console.screen();
                              return ok;
                            } catch (...) {
                              at_end = console.screen();
                              throw;
                            }
                          });
}

}  // namespace zachet::testing
