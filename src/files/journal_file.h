#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/descriptor.h"
#include "files/file_place.h"
#include "files/io_result.h"
#include "files/system_calls.h"

namespace zachet::files {

// "db.txt.journal" beside "db.txt", and the folder beside it that keeps
// the old versions and long change lists, "db.txt.journal.d".
std::string journal_name(const std::string& target);
std::string kept_folder_name(const std::string& target);

// The journal of a file, open for its next record: text lines, only ever
// appended to. Each call fails with the system's error.
class JournalFile {
 public:
  // Opens the journal of the file at `place`; a journal not there is made
  // with the mode bits, owner and group of `like` (where the user may set
  // them; 0666 less the umask when `like` is null) and the access ACL
  // `acl` (libacl's external form) when given, so that whoever may write
  // the file may also put a record in its journal.
  static IoResult<JournalFile> open(SystemCalls& calls, const FilePlace& place,
                                    const struct stat* like, const std::string* acl = nullptr);

  // The last whole line (its line end left off) that `accept` takes,
  // reading back from the end; a cut-off last line is no whole line.
  IoResult<std::optional<std::string>> last_line(
      const std::function<bool(std::string_view)>& accept);
  // Appends `line` and a line end, on a line of its own even after a
  // cut-off last line, and syncs it (and the folder when the journal is new).
  IoResult<> append(std::string_view line);
  IoResult<> close() { return file_.close(); }

 private:
  JournalFile(SystemCalls& calls, int folder, Descriptor file, bool made)
      : calls_(&calls), folder_(folder), file_(std::move(file)), made_(made) {}

  SystemCalls* calls_;
  int folder_;
  Descriptor file_;
  bool made_;
};

// The folder of kept files beside the journal of `place`'s file, opened;
// made when missing, with `like`'s bits (and a search bit for each read
// bit), owner and group, and `acl` (libacl's external form) with a search
// bit for each read bit; its parent synced when it is new.
IoResult<Descriptor> open_kept_folder(SystemCalls& calls, const FilePlace& place,
                                      const struct stat* like, const std::string* acl = nullptr);

// Gives the file at `place`, which must be the one `old` describes, the
// second name `name` in the kept folder `kept`, and syncs that folder.
IoResult<> keep_old_file(SystemCalls& calls, const FilePlace& place, const struct stat& old,
                         int kept, const std::string& name);

// Writes `bytes` to the new file `name` in `kept`, synced, with `like`'s
// mode bits, owner and group, and `acl`.
IoResult<> write_kept_file(SystemCalls& calls, int kept, const std::string& name,
                           std::string_view bytes, const struct stat* like,
                           const std::string* acl = nullptr);

// How many names the file `info` describes has in the kept folder of
// `place`'s file: the old versions a save or a crash left linked there.
nlink_t kept_links(SystemCalls& calls, const FilePlace& place, const struct stat& info);

// Removes the kept old versions "N.before" with N at most `last_to_remove`.
void remove_kept_versions(SystemCalls& calls, int kept, std::uint64_t last_to_remove);

// The whole of a file, read relative to `folder`; nullopt when it is not there.
IoResult<std::optional<std::string>> read_whole_file(SystemCalls& calls, int folder,
                                                     const std::string& name);

}  // namespace zachet::files
