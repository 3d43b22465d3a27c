// The sheet importer on any bytes: it must not crash, hang or read out of
// bounds; fed in blocks it must find what it finds at once, and so must the
// import on several threads, in parts as small as the blocks; and whatever
// it accepts is exactly what db.txt keeps: saved it loads back to the same
// bytes, and exported it imports back to the same ledger.
//
// The first byte chooses the separator (bit 0), the byte-order mark of the
// export (bit 1) and the size of the blocks fed (the rest).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ledger/fact_file.h"
#include "sheets/csv_export.h"
#include "sheets/csv_import.h"
#include "sheets/parallel_import.h"

namespace {

using namespace zachet;

sheets::CsvImport import_in_blocks(std::string_view csv, sheets::Separator separator,
                                   std::size_t block) {
  sheets::CsvImporter importer(separator);
  while (!csv.empty()) {
    importer.feed(csv.substr(0, block));
    csv.remove_prefix(std::min(block, csv.size()));
  }
  return importer.finish();
}

// The same on two threads, with replacements, in parts of about `block`
// bytes, its workers starting afresh after a few names.
sheets::CsvImport import_on_threads(std::string_view csv, sheets::Separator separator,
                                    std::size_t block) {
  sheets::ParallelCsvImporter importer(separator, true, 2, block, 4);
  while (!csv.empty() && importer.reading()) {
    importer.feed(csv.substr(0, block));
    csv.remove_prefix(std::min(block, csv.size()));
  }
  return importer.finish();
}

bool same_import(const sheets::CsvImport& a, const sheets::CsvImport& b) {
  return a.problems == b.problems && a.problem_count == b.problem_count &&
         a.replacements == b.replacements && a.ignored_columns == b.ignored_columns &&
         a.names.size() == b.names.size() &&
         ledger::fact_file_bytes(a.names, a.ledger) == ledger::fact_file_bytes(b.names, b.ledger);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const sheets::CsvFormat format{
      (data[0] & 1) != 0 ? sheets::Separator::semicolon : sheets::Separator::comma,
      (data[0] & 2) != 0};
  const std::size_t block = 1 + (data[0] >> 2);
  const std::string_view csv(reinterpret_cast<const char*>(data) + 1, size - 1);

  const sheets::CsvImport imported = sheets::import_csv(csv, format.separator);
  const sheets::CsvImport fed = import_in_blocks(csv, format.separator, block);
  if (imported.problems != fed.problems || imported.problem_count != fed.problem_count)
    std::abort();
  if (imported.problems.size() > sheets::kProblemsKept ||
      imported.problems.size() > imported.problem_count)
    std::abort();
  const std::string db = ledger::fact_file_bytes(imported.names, imported.ledger);
  if (ledger::fact_file_bytes(fed.names, fed.ledger) != db) std::abort();
  if (!same_import(import_on_threads(csv, format.separator, block),
                   sheets::import_csv(csv, format.separator, true)))
    std::abort();
  if (!imported.ok()) {
    if (imported.ledger.size() != 0 || imported.problems.empty()) std::abort();
    return 0;
  }

  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(db, names, ledger).ok()) std::abort();
  if (ledger::fact_file_bytes(names, ledger) != db) std::abort();

  const std::string exported = sheets::csv_text(imported.names, imported.ledger, format);
  const sheets::CsvImport again = sheets::import_csv(exported, format.separator);
  if (!again.ok()) std::abort();
  if (ledger::fact_file_bytes(again.names, again.ledger) != db) std::abort();
  if (sheets::csv_text(names, ledger, format) != exported) std::abort();
  return 0;
}
