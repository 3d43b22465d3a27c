#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace zachet::sheets {

// Firm names (code page 866) in the order a Russian reader expects: ICU's
// collation for Russian with digit runs compared as numbers, so Ё sorts
// with Е, letter case does not split the list and "Ромашка-9" comes
// before "Ромашка-10". Made once for a run's sorting.
class NameCollation {
 public:
  NameCollation();
  ~NameCollation();
  NameCollation(const NameCollation&) = delete;
  NameCollation& operator=(const NameCollation&) = delete;

  // A key whose bytes compare as the names do; names that collate alike
  // (only by what ICU ignores) get equal keys, so the caller breaks ties.
  // Empty for every name when ICU could not open its collator.
  std::string sort_key(std::string_view cp866) const;

 private:
  struct Close {
    void operator()(UCollator* collator) const;
  };
  std::unique_ptr<UCollator, Close> collator_;
};

}  // namespace zachet::sheets
