/*
 * Offers --separator with its completions and turns the typed text into a sheets::Separator; when
 * the option is absent, the caller's separator keeps its value as the default.
 */
#include "cli/separator_option.h"

namespace zachet::cli {

void SeparatorOption::define(CommandOptions& options) {
  option_ = options.completes(options.app().add_option("--separator", typed_),
                              {Completion::Kind::words, {",", ";", "tab"}});
}

std::string SeparatorOption::take(sheets::Separator& separator) const {
  if (option_->count() == 0) return {};
  const auto taken = sheets::separator_from_text(typed_);
  if (!taken) return "--separator must be ',', ';' or tab";
  separator = *taken;
  return {};
}

}  // namespace zachet::cli
