#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/debt.h"
#include "ledger/firm_names.h"

namespace zachet::cli {

// The listing's lines, one chain after another: its number (from 1), a tab,
// its sum, and a tab before each name in UTF-8 from the chain's front (the
// firm reached last) back to its first debtor, then a line feed. Each line
// is made in place of the last one, which it mostly repeats.
class ListingLines {
 public:
  explicit ListingLines(const ledger::FirmNames& names);
  ListingLines(const ListingLines&) = delete;
  ListingLines& operator=(const ListingLines&) = delete;

  // The next chain's line; valid until the next call. `path` runs from the
  // first debtor to the chain's front.
  std::string_view next(std::span<const ledger::FirmId> path, ledger::amount sum);

 private:
  // Where a firm's "\tNAME" lies in `utf8_`; end 0 until it is first met.
  struct NameText {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::string_view name_text(ledger::FirmId firm);
  std::string_view convert(ledger::FirmId firm);
  void make_room(std::size_t tail, std::size_t bytes);
  void grow(std::size_t tail, std::size_t bytes);
  void count_up();

  static constexpr std::size_t kDigits = 20;  // of the largest std::size_t

  const ledger::FirmNames& names_;
  std::string utf8_;
  std::vector<NameText> texts_;
  // The last line is kept at the end of `line_`. Consecutive chains share
  // the start of their paths, which is the end of their lines, so only the
  // names before the shared end are written again. A firm of the last path,
  // with the bytes from the tab before its name to the line's end:
  struct Step {
    ledger::FirmId firm;
    std::size_t tail = 0;
  };
  std::vector<char> line_;
  std::vector<Step> steps_;  // the first depth_ of them
  std::size_t depth_ = 0;
  // The next chain's number as decimal text, right-aligned, counted up in
  // place.
  std::array<char, kDigits> number_{};
  std::size_t number_begin_ = kDigits - 1;
};

}  // namespace zachet::cli
