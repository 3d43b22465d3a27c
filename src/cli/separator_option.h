#pragma once

#include <string>

#include "cli/command.h"
#include "sheets/csv_format.h"

namespace zachet::cli {

// --separator SEP of export and import: ',' or ';'.
class SeparatorOption {
 public:
  void define(CommandOptions& options);
  // Into `separator` when given, or what is wrong with it.
  std::string take(sheets::Separator& separator) const;

 private:
  std::string typed_;
  CLI::Option* option_ = nullptr;
};

}  // namespace zachet::cli
