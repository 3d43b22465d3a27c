#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/system_calls.h"

namespace zachet::files {

// The names of a save's temporary files beside its target,
// ".<target>.zachet-XXXXXX.tmp", the six X letters or digits. The marker
// keeps them apart from what users and other programs name alike (a
// ".db.txt.backup.tmp" of their own), so that only this program's are
// ever taken for leftovers.
class TemporaryNames {
 public:
  explicit TemporaryNames(const std::string& target);

  // A fresh candidate; when it is taken, the caller asks for the next.
  std::string next();
  bool is_one(std::string_view name) const;

 private:
  std::string head_;  // everything before the unique part
  std::uint64_t state_;
};

// Removes what saves of the same target left in `folder` when they were
// killed: files named after the exact pattern, marker included, regular, the user's own,
// that no running save holds locked (each holds its temporary file locked
// until it is renamed), other than `own`. Only for a save that holds the
// folder's lock. A failure just leaves that file.
void remove_leftover_temporaries(SystemCalls& calls, int folder, const TemporaryNames& names,
                                 std::string_view own);

}  // namespace zachet::files
