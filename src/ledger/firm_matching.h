#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/firm_names.h"

namespace zachet::ledger {

// A CP866 name as a person reads it: letter case folded (Latin and
// Cyrillic), Ё and ё as е, blanks and tabs at either end dropped.
std::string folded_firm_name(std::string_view name);
// FirmNames::hash(folded_firm_name(name)), folded on the stack for most names.
std::uint64_t folded_name_hash(std::string_view name);
// Whether two names fold alike: folded_firm_name(a) == folded_firm_name(b).
bool fold_alike(std::string_view a, std::string_view b);

// The edit distance (insertions, deletions, replacements of bytes) between
// two names when it is at most `most`; otherwise most + 1.
std::size_t edit_distance_up_to(std::string_view a, std::string_view b, std::size_t most);

// Up to `most` firms whose names are near `name` (CP866): equal to it after
// folding, or within two edits of it after folding. The nearest come first;
// among equally near ones, the firm the ledger names first.
std::vector<FirmId> near_firm_names(const FirmNames& names, std::string_view name,
                                    std::size_t most = 3);

}  // namespace zachet::ledger
