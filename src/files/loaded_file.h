#pragma once

#include <sys/stat.h>

#include "files/file_layer.h"
#include "files/file_place.h"
#include "files/sha256.h"
#include "files/system_calls.h"

namespace zachet::files {

// The file a load read, kept for the save that is to replace it.
struct LoadedFile {
  FilePlace place;
  struct stat as_read {};  // as it was when the reading began
  FileDigest digest{};     // of the bytes read; empty when nothing was there
};

enum class LoadedFileState {
  unchanged,  // the very file at its place, as it was read
  missing,    // nothing at its place, nor where its path leads
  changed,    // anything else
};

// What has become of the loaded file. Unchanged means the same device and
// inode, size, and modification and change time to the nanosecond, at the
// same place in the same folder, and the path (through a symbolic link, if
// it is one) still leading to it. Fails with the system's error when that
// cannot be told.
IoResult<LoadedFileState> check_loaded_file(SystemCalls& calls, const LoadedFile& loaded);

}  // namespace zachet::files
