#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_layer.h"
#include "files/file_place.h"
#include "files/folder_lock.h"
#include "files/kept_metadata.h"
#include "files/loaded_file.h"
#include "files/save_journal.h"
#include "files/sha256.h"
#include "files/temporary_files.h"

namespace zachet::files {

// Replaces a file so that it is never seen half written. The new content
// goes to a file without a name in the target's folder (O_TMPFILE), or
// where the file system cannot make one, to a fresh named temporary file
// beside the target. commit() syncs it and, holding the target's lock,
// names it and renames it over the target; where no lock can be had, the
// run stops with 2004 and nothing is written. Without a commit the destructor
// removes it and the target stays as it was, byte for byte. Every step
// after the target is found is done relative to its folder, opened once.
//
// A target that exists must be a regular file (a symbolic link is followed
// and stays a link) that the user may write; otherwise, or when the
// temporary file cannot be made, the run stops with 1027. A failed write,
// sync, close, link or rename stops it with 2001, and so does a write that
// the user chose to ignore at the device prompt: what was not written is
// not published. A new file gets the mode 0666 less the umask. A replaced
// one keeps its group, mode, ACL and extended attributes, and its owner
// where the user may set it (else it becomes the user's); where one of
// those cannot be kept (2011, 2012, 2013), or the target has other hard
// links (2010), nothing is published.
class AtomicFile {
 public:
  // Replaces whatever is at `path` when the save begins. `check_stop` runs
  // while the save waits for the folder's lock.
  AtomicFile(FileLayer& files, const char* path, std::uint16_t call_site,
             StopCheck check_stop = {});
  // Replaces the file that `loaded` was read from only while it is unchanged,
  // checked when the save begins and again right before the rename; makes
  // it anew when it is gone. Otherwise the run stops with 2003 and nothing
  // is written. `check_stop` runs while the save waits for the lock, and
  // `notice` (when given) says so once the wait is long.
  AtomicFile(FileLayer& files, const LoadedFile& loaded, std::uint16_t call_site,
             StopCheck check_stop, LockWaitNotice* notice = nullptr);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The save is put on record in `journal` before it publishes; given
  // before the first write.
  void keep_journal(SaveJournal& journal);
  void write(std::string_view bytes);
  // The same for bytes the caller has added to digest() itself, in the same
  // order: a writer that digests on another thread.
  void write_digested(std::string_view bytes);
  // The digest of what is written, for the journal; null when none is kept.
  Sha256* digest() { return written_ ? &*written_ : nullptr; }
  void commit();

  // The temporary file's path while it has a name; empty while it has none.
  std::string temporary_path() const;

 private:
  [[noreturn]] void fail(std::uint16_t number, int system_error = 0);
  void open_temporary();
  bool open_unnamed();
  void open_named();
  // The loaded file's state, before anything is written and again before
  // the rename; a change stops the run with 2003, a state that cannot be
  // told with `when_unknown`.
  LoadedFileState check_loaded(std::uint16_t when_unknown);
  // Whether the file has names besides its own and the journal's kept ones.
  bool other_names(const struct stat& info);
  // The file to be replaced is a regular file the user may write; else 1027.
  void check_replaceable();
  // Gives the file what it is to have when it replaces the target (the old
  // one's group, owner, mode, ACL and attributes) or makes it (the mode).
  void set_mode(bool replacing);
  // What the file to be replaced carries, read from it as it is now.
  KeptMetadata read_replaced();
  void give_name();
  int folder() const { return place_->folder.get(); }

  FileLayer& files_;
  std::uint16_t call_site_;
  FilePlace own_place_;
  const FilePlace* place_;
  const LoadedFile* loaded_ = nullptr;
  StopCheck check_stop_;
  LockWaitNotice* notice_ = nullptr;
  TemporaryNames names_;
  std::string temporary_;  // the name in the folder; empty while it has none
  OpenFile file_;
  bool unnamed_ = false;
  bool replacing_ = false;      // a file is there to be replaced, so its mode is kept
  struct stat target_info_ {};  // the file to be replaced
  std::string target_acl_;      // its access ACL, empty where it has none
  bool incomplete_ = false;     // a write or sync was ignored at the prompt
  std::size_t unflushed_ = 0;   // bytes written since writeback was last started
  bool committed_ = false;
  SaveJournal* journal_ = nullptr;
  std::optional<Sha256> written_;  // the digest of what was written, for the journal
};

}  // namespace zachet::files
