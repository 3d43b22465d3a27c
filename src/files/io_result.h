#pragma once

#include "base/result.h"

namespace zachet::files {

// Why a file operation did not succeed.
struct IoError {
  int number = 0;        // errno
  bool ignored = false;  // the user chose to go on as if it had succeeded
  // The operation failed, or the user cancelled it.
  bool failed() const { return !ignored; }
};

template <class T = void>
using IoResult = Result<T, IoError>;

inline Failure<IoError> io_failure(int number, bool ignored = false) {
  return failure(IoError{number, ignored});
}

// True when `result` failed and the user did not choose to go on.
template <class T>
bool failed(const IoResult<T>& result) {
  return !result.ok() && result.error().failed();
}

// The errno of a failed `result`, 0 when it succeeded or the user let it go.
template <class T>
int error_number(const IoResult<T>& result) {
  return failed(result) ? result.error().number : 0;
}

// True when the user chose to go on as if `result` had succeeded.
template <class T>
bool ignored(const IoResult<T>& result) {
  return !result.ok() && result.error().ignored;
}

}  // namespace zachet::files
