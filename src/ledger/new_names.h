#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ledger/firm_names.h"

namespace zachet::ledger {

// The names a worker met first in one part of a file, copied as it goes on
// interning into the same names with the next part. Taken in file order,
// they get their numbers in the shared names, so that every firm keeps the
// number of its first appearance in the file.
class NewNames {
 public:
  // Before the part: the worker's names so far are not new.
  void begin(const FirmNames& worker_names);
  // After it: copies the names it added.
  void take(const FirmNames& worker_names);
  // Gives each its number in `shared` (a name new there too the next one),
  // in the order they were met. `ids` maps the worker's numbers to the
  // shared ones: those of its earlier parts are there already.
  void merge_into(FirmNames& shared, std::vector<FirmId>& ids) const;

 private:
  std::uint32_t first_new_ = 0;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::size_t> ends_;
  std::string bytes_;
};

}  // namespace zachet::ledger
