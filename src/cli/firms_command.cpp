#include "cli/firms_command.h"

#include <optional>

#include "base/error_of.h"
#include "base/stop.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "ledger/fact_file.h"

namespace zachet::cli {

int run_firms(const char* path, sheets::FirmOrder order, files::FileLayer& files, int out,
              std::FILE* errors) {
  CheckedOutput text(files.calls(), out);
  std::size_t error_line = 0;
  const Result<void> ran = error_of([&] {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, names, ledger, path, &error_line);
    text.text() = sheets::firms_table(names, ledger, order);
  });
  const int written = text.finish();
  if (!ran) return write_error_line(errors, files, ran.error(), path, error_line);
  return output_status(written, errors);
}

}  // namespace zachet::cli
