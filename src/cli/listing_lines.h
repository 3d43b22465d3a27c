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
  // Where a firm's "\tNAME" lies in `utf8`; end 0 until it is converted.
  struct NameText {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

 public:
  // Each firm's text in UTF-8, in one arena.
  class Names {
   public:
    // Every firm's, converted now, for listings on several threads to share.
    static Names all_of(const ledger::FirmNames& names);

   private:
    friend class ListingLines;
    explicit Names(std::size_t firms);
    std::string utf8;
    std::vector<NameText> texts;
  };

  // Converts each name when it is first met.
  explicit ListingLines(const ledger::FirmNames& names);
  // Takes the names from `converted`, which must outlive it.
  ListingLines(const ledger::FirmNames& names, const Names& converted);
  ListingLines(const ListingLines&) = delete;
  ListingLines& operator=(const ListingLines&) = delete;

  // The next chain's line; valid until the next call. `path` runs from the
  // first debtor to the chain's front.
  std::string_view next(std::span<const ledger::FirmId> path, ledger::amount sum);
  // The next line's number is `number` (from 1), counted up from there.
  void number_from(std::size_t number);

 private:
  std::string_view name_text(ledger::FirmId firm);
  std::string_view convert(ledger::FirmId firm);
  void make_room(std::size_t tail, std::size_t bytes);
  void grow(std::size_t tail, std::size_t bytes);
  void count_up();

  static constexpr std::size_t kDigits = 20;  // of the largest std::size_t

  const ledger::FirmNames& names_;
  Names own_;              // filled as names are met, unless shared
  const Names* names_in_;  // own_ or a shared arena with every name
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
