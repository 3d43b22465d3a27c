#include "cli/error_line.h"

#include <cstring>
#include <string>

#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "program/error_texts.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

int write_error_line(std::FILE* errors, files::FileLayer& files, const RunTimeError& error,
                     std::string_view file, std::size_t line, bool default_ledger) {
  // The texts are read without prompting: nobody is there to answer.
  files::FileLayer message_files(files.calls(), nullptr);
  std::string text = "zachet: ";
  if (error.call_site == call_sites::kLoad || error.call_site == call_sites::kSave) {
    text += text::shown_file_name(file);
    if (line > 0) {
      text += ':';
      text += std::to_string(line);
    }
    text += ": ";
  }
  text += "error ";
  text += std::to_string(error.number);
  text += ": ";
  text += program::error_text(message_files, error.number);
  if (error.system_error != 0) {
    text += ": ";
    text += std::strerror(error.system_error);
    // Most often the command was run in another folder than the ledger's;
    // a save refused for what the file is (its group, its size) is not that.
    if (default_ledger && error.number == errors::kCannotOpen)
      text += " (use -f FILE for another ledger)";
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), errors);
  return exit_status::of_run_time_error(error.number);
}

}  // namespace zachet::cli
