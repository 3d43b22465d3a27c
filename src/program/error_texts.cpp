/*
 * Turns an error number into a sentence for output that has no screen. A line in the user's
 * message file takes precedence; a table compiled into the program answers otherwise, and a fixed
 * phrase covers numbers that neither knows.
 */
#include "program/error_texts.h"

#include "base/error_numbers.h"
#include "program/message_file.h"
#include "text/cp866.h"

namespace zachet::program {

namespace {

// The views point at string literals, which live as long as the program, so a text returned from
// the table never dangles.
struct ErrorText {
  std::uint16_t number;
  std::string_view text;
};

// The same texts as the sample message file, so both say the same.
constexpr ErrorText kTexts[] = {
    {errors::kWindowDoesNotFit, "Window does not fit on the screen"},
    {errors::kStackExhausted, "Stack exhausted"},
    {errors::kWorkingMemory, "Working memory exhausted, or a line of the ledger is too long"},
    {errors::kLastingMemory, "Memory for stored data exhausted"},
    {errors::kWindowNumber, "Window number out of range"},
    {errors::kTooManyWindows, "Too many windows"},
    {errors::kCannotOpen, "File cannot be opened or created"},
    {errors::kBadAmount, "Bad amount: not a whole number from -32768 to 32767"},
    {errors::kBadName, "Name does not begin with a double quote, or holds a zero byte"},
    {errors::kNotAFact, "Text before the first ( , ) or ] is not db_dan"},
    {errors::kNoOpenParenthesis, "No ( right after db_dan"},
    {errors::kNoSeparator, "Missing , or ), or the closing quote of a name"},
    {errors::kWriteFailed, "Write to a file failed"},
    {errors::kLedgerChanged, "Ledger changed by another program since it was read"},
    {errors::kNoLock, "Ledger cannot be locked against other saves; nothing was written"},
    {errors::kHardLinked, "Not saved: the file has other hard links; a save would split them"},
    {errors::kGroupNotKept, "Not saved: the file's group cannot be kept"},
    {errors::kAclNotKept, "Not saved: the file's access control list cannot be kept"},
    {errors::kAttributesNotKept, "Not saved: the file's extended attributes cannot be kept"},
    {errors::kNoWindowToRemove, "No window to remove"},
};

}  // namespace

// A linear search in which the first entry with the number wins; a second entry for the same
// number would never be reached.
std::optional<std::string_view> built_in_error_text(std::uint16_t number) {
  for (const ErrorText& entry : kTexts)
    if (entry.number == number) return entry.text;
  return std::nullopt;
}

// A missing file and a file without the number both come back as nullopt, so either leads to the
// built-in text. A line that holds the number but no more than four characters yields an empty
// text, and that is returned as it is. Only the file's text is converted from CP866: the built-in
// ones are plain ASCII, which is already UTF-8.
std::string error_text(files::FileLayer& files, std::uint16_t number) {
  if (auto own = message_file_text(files, number)) return text::utf8_from_cp866(*own);
  return std::string(built_in_error_text(number).value_or("Unknown error"));
}

}  // namespace zachet::program
