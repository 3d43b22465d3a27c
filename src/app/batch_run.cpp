#include "app/batch_run.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/stop.h"
#include "cli/checked_output.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "program/search_threads.h"
#include "program/signal_handlers.h"
#include "text/shown_file_name.h"

namespace zachet::app {

namespace {

// Without a screen there is nobody to ask: a device failure is cancelled.
class CancellingPrompt final : public files::DevicePrompt {
 public:
  files::DeviceAnswer ask(const files::DeviceFailure&) override {
    return files::DeviceAnswer::cancel;
  }
};

int run_batch(const cli::Invocation& command) {
  const std::optional<std::size_t> threads = program::configured_search_threads();
  if (!threads) return exit_status::kUsage;
  files::PosixSystemCalls calls;
  CancellingPrompt prompt;
  files::FileLayer files(calls, &prompt);
  cli::BatchRun where{files, STDOUT_FILENO, stderr, *threads};
  try {
    return command.run(where);
  } catch (const SignalStop& stop) {
    // A signal held during a save ended its wait for the lock: the save has
    // been undone by unwinding to here.
    program::end_by_signal(stop.signal_number);
  }
}

// Help and version go through the same checks as a listing.
int print(const std::string& text) {
  files::PosixSystemCalls calls;
  cli::CheckedOutput out(calls, STDOUT_FILENO);
  out.text() = text;
  return cli::output_status(out.finish(), stderr);
}

// The shell's completion: what fits the word being typed.
int complete(const std::vector<std::string>& words) {
  files::PosixSystemCalls calls;
  CancellingPrompt prompt;
  files::FileLayer files(calls, &prompt);
  return print(cli::completion_text(words, files));
}

}  // namespace

int run_without_dialogue(const cli::ParsedLine& line) {
  using Kind = cli::ParsedLine::Kind;
  switch (line.kind) {
    case Kind::help:
      return print(line.text);
    case Kind::version:
      return print(std::string("zachet ") + ZACHET_VERSION + "\n");
    case Kind::usage_error:
      // It may quote an argument.
      std::fprintf(stderr, "zachet: %s\n", text::shown_file_name(line.text).c_str());
      return exit_status::kUsage;
    case Kind::completion:
      return complete(line.words);
    case Kind::command:
      return run_batch(*line.command);
    case Kind::dialogue:
      break;
  }
  return exit_status::kInternalError;  // the dialogue is not run here
}

}  // namespace zachet::app
