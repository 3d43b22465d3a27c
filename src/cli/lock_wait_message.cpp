/*
 * Writes the line that names the awaited ledger and flushes it, so that it shows while the wait
 * lasts.
 */
#include "cli/lock_wait_message.h"

#include "text/shown_file_name.h"

namespace zachet::cli {

void LockWaitMessage::show() {
  std::fprintf(errors_,
               "zachet: %s: waiting for another program's save of this ledger to end; Ctrl-C "
               "stops the wait and writes nothing\n",
               text::shown_file_name(path_).c_str());
  std::fflush(errors_);
}

}  // namespace zachet::cli
