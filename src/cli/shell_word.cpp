/*
 * Picks the lightest quoting that keeps the text one shell word; empty text becomes a pair of
 * single quotes, so the word does not vanish.
 */
#include "cli/shell_word.h"

#include "text/shown_file_name.h"

namespace zachet::cli {

std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/-+") == std::string_view::npos;
  if (plain) return std::string(text);
  if (text::shown_file_name(text) != text) {
    // Bytes that would act on the terminal go as escapes of $'...'.
    std::string word = "$'";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F) {
        constexpr char kOctal[] = "01234567";
        // Three digits each time, so a digit that follows is not drawn in: a tab before "1" gives
        // \0111.
        word += {'\\', kOctal[byte >> 6], kOctal[(byte >> 3) & 7], kOctal[byte & 7]};
      } else {
        if (c == '\'' || c == '\\') word += '\\';
        word += c;
      }
    }
    return word + "'";
  }
  std::string word = "'";
  // A quote closes the word, adds an escaped quote and reopens it.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace zachet::cli
