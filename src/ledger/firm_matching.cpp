/*
 * Tells whether firm names are the same or nearly the same once trimmed and folded byte by byte.
 * The hash and the comparison fold exactly as the string version does, so names that fold alike
 * also hash alike. The near-name search folds the wanted name once, then measures it against the
 * folded names of the table in id order.
 */
#include "ledger/firm_matching.h"

#include <algorithm>
#include <array>

#include "text/letter_case.h"

namespace zachet::ledger {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view name) {
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace

std::string folded_firm_name(std::string_view name) {
  name = trimmed(name);
  std::string out(name.size(), '\0');
  std::transform(name.begin(), name.end(), out.begin(), text::folded_letter);
  return out;
}

std::uint64_t folded_name_hash(std::string_view name) {
  name = trimmed(name);
  // A check folds every new firm's name: most fit here, with no allocation.
  std::array<char, 256> room;
  // The size is checked after trimming, so blanks at the ends don't force the allocation; both
  // paths hash the same bytes.
  if (name.size() > room.size()) return FirmNames::hash(folded_firm_name(name));
  std::transform(name.begin(), name.end(), room.begin(), text::folded_letter);
  return FirmNames::hash({room.data(), name.size()});
}

bool fold_alike(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return text::folded_letter(x) == text::folded_letter(y);
  });
}

std::size_t edit_distance_up_to(std::string_view a, std::string_view b, std::size_t most) {
  // With the shorter name in `a`, the row is as small as it can be and the subtraction below
  // cannot wrap.
  if (a.size() > b.size()) std::swap(a, b);
  // Each missing byte costs an insertion: lengths 3 and 6 with `most` 2 give 3 at once, without a
  // table.
  if (b.size() - a.size() > most) return most + 1;
  // One row of the table; cells farther than `most` from the diagonal
  // cannot come back under the bound, so they are capped.
  const std::size_t cap = most + 1;
  std::vector<std::size_t> row(a.size() + 1);
  for (std::size_t i = 0; i <= a.size(); ++i) row[i] = std::min(i, cap);
  for (std::size_t j = 1; j <= b.size(); ++j) {
    std::size_t diagonal = row[0];
    row[0] = std::min(j, cap);
    std::size_t best = row[0];
    for (std::size_t i = 1; i <= a.size(); ++i) {
      const std::size_t above = row[i];
      const std::size_t replaced = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[i] = std::min({replaced, above + 1, row[i - 1] + 1, cap});
      diagonal = above;
      best = std::min(best, row[i]);
    }
    // The smallest cell of a row never falls in later rows, so once it reaches the cap the result
    // is settled.
    if (best >= cap) return cap;
  }
  return row[a.size()];
}

std::vector<FirmId> near_firm_names(const FirmNames& names, std::string_view name,
                                    std::size_t most) {
  constexpr std::size_t kFarthest = 2;
  const std::string wanted = folded_firm_name(name);
  struct Near {
    std::size_t distance;
    FirmId firm;
  };
  std::vector<Near> found;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    const FirmId firm{i};
    const std::string_view text = names.text(firm);
    // Only the identical spelling is left out; one that differs just in letter case stays, at
    // distance 0.
    if (text == name) continue;
    const std::size_t distance = edit_distance_up_to(wanted, folded_firm_name(text), kFarthest);
    if (distance <= kFarthest) found.push_back({distance, firm});
  }
  // Ids follow the ledger's first mention of each firm.
  std::stable_sort(found.begin(), found.end(),
                   [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<FirmId> out;
  for (std::size_t k = 0; k < found.size() && k < most; ++k) out.push_back(found[k].firm);
  return out;
}

}  // namespace zachet::ledger
