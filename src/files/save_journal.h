#pragma once

#include <sys/stat.h>

#include <string>

#include "files/file_place.h"
#include "files/sha256.h"

namespace zachet::files {

// What a save has to put on record before it publishes. Called under the
// file's lock, after the last check that the file is as it was read and
// before the rename; a throw stops the save, and nothing is published.
class SaveJournal {
 public:
  virtual ~SaveJournal() = default;
  // `replaced`: the file the rename will replace, null when there is none;
  // `acl`: its access ACL, null for none; `written`: the new file's bytes.
  virtual void before_rename(const FilePlace& place, const struct stat* replaced,
                             const std::string* acl, const FileDigest& written) = 0;
};

}  // namespace zachet::files
