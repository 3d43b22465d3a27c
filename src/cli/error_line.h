#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "base/stop.h"
#include "files/file_layer.h"

namespace zachet::cli {

// Writes a run-time error as one line on `errors`:
//     zachet: db.txt:17: error 1109: Missing , or ), ...
//     zachet: db.txt: error 1027: File cannot be opened or created: No such
//         file or directory (use -f FILE for another ledger)
// naming the file when the error is its own (its load's or its save's call
// site), the line when there is one (`line` > 0); the text as
// program/error_texts gives it, then the system's reason when a system call
// failed, and when the ledger taken by default (`default_ledger`, no -f)
// cannot be opened or created, the way to name another. Returns the exit status: the number modulo
// 256.
int write_error_line(std::FILE* errors, files::FileLayer& files, const RunTimeError& error,
                     std::string_view file, std::size_t line = 0, bool default_ledger = false);

}  // namespace zachet::cli
