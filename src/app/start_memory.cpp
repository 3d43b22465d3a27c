#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/exit_status.h"
#include "program/memory_reserve.h"

namespace {

// Runs before the program's other initializers, whose throw would abort
// (CLI11's validators make strings): where memory is too short even for a
// start, the run ends here, as the dialogue and the commands end for it.
// glibc gives an initializer the arguments of main.
__attribute__((constructor(101))) void end_if_memory_is_too_short(int argc, char**, char**) {
  if (zachet::program::MemoryReserve room; room.acquire()) return;
  const std::string_view line =
      argc > 1 ? std::string_view(zachet::program::kCommandInsufficientMemoryLine)
               : std::string_view(zachet::program::kInsufficientMemoryLine);
  if (write(argc > 1 ? STDERR_FILENO : STDOUT_FILENO, line.data(), line.size()) < 0) {
    // Nowhere else to say it.
  }
  std::_Exit(zachet::exit_status::kInsufficientMemory);
}

}  // namespace
