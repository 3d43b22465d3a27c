#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/file_layer.h"

namespace zachet::files {

// Who may use a file and what else is said of it besides its content: what
// a save gives the new file before it replaces the old one, so that a
// shared ledger stays shared.
struct KeptMetadata {
  struct stat info {};   // the owner, the group and the mode
  bool has_acl = false;  // false where the file system keeps none
  std::string acl;       // the access ACL in libacl's external form
  // Every extended attribute the user may see, but the ACL's own.
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Reads what the old file carries from `old`, which may be opened for its
// path only, `info` being its state. Each call goes through the file layer;
// an answer of ignore at its prompt sets `incomplete`. An ACL or an
// attribute that cannot be read cannot be kept: the run stops with 2012 or
// 2013 at `call_site`.
KeptMetadata read_kept_metadata(FileLayer& files, const OpenFile& old, const struct stat& info,
                                std::uint16_t call_site, bool& incomplete);

// Gives `file`, the user's own new file, what `kept` holds: the group (a
// member may set it; else 2011), the owner where the user may set it (else
// the file stays the user's), the attributes (else 2013), the mode (else
// 2001) and the ACL (else 2012).
void give_kept_metadata(FileLayer& files, const OpenFile& file, const KeptMetadata& kept,
                        std::uint16_t call_site, bool& incomplete);

}  // namespace zachet::files
