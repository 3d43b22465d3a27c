#pragma once

#include <string>
#include <string_view>

namespace zachet::cli {

// `text` as one word for the shell, for a command line to copy: as it is
// when it is plain, else in single quotes, or as $'...' with octal escapes
// when it holds bytes that would act on the terminal.
std::string shell_word(std::string_view text);

}  // namespace zachet::cli
