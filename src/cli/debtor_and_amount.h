#pragma once

#include <cstdint>
#include <string>

#include "cli/command.h"

namespace zachet::cli {

// DEBTOR AMOUNT, the first arguments of list, count and post: typed as
// UTF-8 and an integer, taken as CP866 and the dialogue's amount.
class DebtorAndAmount {
 public:
  void define(CommandOptions& options);
  // Both were given.
  bool given() const { return debtor_->count() > 0 && amount_->count() > 0; }
  // Into `debtor` and `amount`, or what is wrong with them.
  std::string take(std::string& debtor, std::int16_t& amount) const;

 private:
  std::string typed_debtor_;
  std::string typed_amount_;
  CLI::Option* debtor_ = nullptr;
  CLI::Option* amount_ = nullptr;
};

}  // namespace zachet::cli
