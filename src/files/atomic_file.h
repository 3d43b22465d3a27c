#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_layer.h"

namespace zachet::files {

// Replaces a file so that it is never seen half written: the new content goes
// to a fresh temporary file beside the target, which is synced and renamed
// over the target only by commit(). Without a commit the destructor removes
// the temporary file and the target stays as it was, byte for byte.
//
// A target that exists must be a regular file (a symbolic link is followed
// and stays a link) that the user may write; otherwise, or when the
// temporary file cannot be made, the run stops with 1027. A failed write,
// sync, close or rename stops it with 2001, and so does a write that the
// user chose to ignore at the device prompt: what was not written is not
// published.
class AtomicFile {
 public:
  AtomicFile(files::FileLayer& files, const char* path, std::uint16_t call_site);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  void commit();

  const std::string& temporary_path() const { return temporary_; }

 private:
  [[noreturn]] void fail(std::uint16_t number);

  files::FileLayer& files_;
  std::uint16_t call_site_;
  std::string target_;
  std::string temporary_;
  files::OpenFile file_;
  bool had_target_ = false;
  struct stat target_info_ {};
  bool incomplete_ = false;    // a write or sync was ignored at the prompt
  std::size_t unflushed_ = 0;  // bytes written since writeback was last started
  bool committed_ = false;
};

}  // namespace zachet::files
