#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>

#include "console/console.h"
#include "console/terminal.h"
#include "files/file_layer.h"
#include "files/system_calls.h"

namespace zachet::program {

// Memory held back from the start so the error report can still be drawn
// once memory has run out. Taken with malloc: even a nothrow new throws
// inside, and with no memory for the exception the program would abort.
class MemoryReserve {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  bool acquire() {
    block_.reset(static_cast<char*>(std::malloc(kSize)));
    return block_ != nullptr;
  }
  void release() { block_.reset(); }

 private:
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> block_;
};

struct ProgramOutcome {
  int exit_status = 0;
  // A termination signal to die of once the terminal is restored.
  int reraise_signal = 0;
  // Memory could not be set up: "Insufficient memory" goes to standard output.
  bool insufficient_memory = false;
};

// The dialogue, given the console and the file layer that prompts on it.
// Its result (success or failure) does not change the exit status.
using DialogueRun = std::function<bool(console::Console&, files::FileLayer&)>;

// The program's start and end: runs the dialogue once and turns every way
// it can end into the outcome (a run-time error draws the report first).
ProgramOutcome run_program(console::Terminal& terminal, files::SystemCalls& calls,
                           MemoryReserve& reserve, const DialogueRun& dialogue);

// "Insufficient memory" with two CR LF before it and one after.
inline constexpr const char kInsufficientMemoryLine[] = "\r\n\r\nInsufficient memory\r\n";

}  // namespace zachet::program
