#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ordered_parts.h"
#include "ledger/firm_names.h"
#include "ledger/new_names.h"
#include "sheets/csv_format.h"
#include "sheets/csv_import.h"

namespace zachet::sheets {

// The most names a worker keeps from its earlier parts, as the loader's do.
inline constexpr std::size_t kMostImportWorkerNames = std::size_t{1} << 16;

// Reads a sheet as CsvImporter does, fed block by block on the calling
// thread, but parses its rows on `threads` threads. The calling thread reads
// the rows up to the header row itself, then follows the quotes:
// a line end outside quotes ends a row, a CR LF being one. The bytes are
// cut at row ends into parts of about `part_size` bytes, each read by a
// CsvImporter of its own from the row it begins with, its names interned
// into its worker's names. The calling thread takes the parts in order:
// the names new in a part go into the shared names in the order they first
// appear in it, so every firm keeps the number of its first appearance;
// problems (the first kProblemsKept kept, all counted) and replacements
// follow each other in row order. So the result is the one CsvImporter
// gives: a quote out of place or a field too long ends the reading at its
// row, and no part after it is used. A row longer than a few fields too
// long to keep is read on the calling thread, as is the rest of the sheet
// after it, so that an endless row takes no more memory.
class ParallelCsvImporter {
 public:
  ParallelCsvImporter(Separator separator, bool plain_forms, std::size_t threads,
                      std::size_t part_size = kImportPartSize,
                      std::size_t worker_names = kMostImportWorkerNames);
  ~ParallelCsvImporter();
  ParallelCsvImporter(const ParallelCsvImporter&) = delete;
  ParallelCsvImporter& operator=(const ParallelCsvImporter&) = delete;

  void feed(std::string_view bytes);
  CsvImport finish();
  // False once the rest of the sheet would not be read.
  bool reading() const { return !ended_; }
  // The threads that parse (0: the calling thread does).
  std::size_t workers() const { return parts_->workers(); }

 private:
  struct Part;

  // Follows the quotes and line ends of the bytes not yet looked at.
  void scan();
  // A row ends just before `end`, after the rows scanned so far.
  void row_ends_at(std::size_t end);
  // Drops the first `size` bytes of those held: they are read.
  void drop(std::size_t size);
  void lead();
  void hand_on(std::size_t size, bool last);
  void parse(Part& part, std::size_t worker);
  void merge_parsed(bool all);
  void merge(Part& part);
  void merge(CsvImport& part, const ledger::NewNames& new_names, std::vector<ledger::FirmId>& ids);

  Separator separator_;
  bool plain_forms_;
  std::size_t part_size_;
  std::size_t most_worker_names_;

  // The calling thread's own. The importer of the header row and of the
  // bytes fed with it; its result is the start of the sheet's.
  std::unique_ptr<CsvImporter> lead_;
  std::optional<CsvColumns> columns_;  // once the lead has read the header
  // The bytes not yet read or handed on, and what their quotes say.
  std::string held_;
  std::size_t scanned_ = 0;
  bool in_quotes_ = false;
  bool after_carriage_return_ = false;  // the last byte scanned ends a row with a CR
  std::size_t row_end_ = 0;             // just past the last row end known, 0: none
  std::size_t first_row_end_ = 0;       // and the first, while row_end_ is not 0
  std::size_t rows_ = 0;                // row ends scanned
  std::size_t rows_to_end_ = 0;         // of them, those up to row_end_
  std::size_t next_row_ = 1;            // of the first byte held
  // A row too long to hold: it and the rest of the sheet are read here.
  std::unique_ptr<CsvImporter> tail_;
  ledger::FirmNames tail_names_;
  ledger::NewNames tail_new_names_;
  std::vector<ledger::FirmId> tail_ids_;
  bool ended_ = false;    // nothing more is read
  bool stopped_ = false;  // a part merged ended the reading: no later one is used
  CsvImport result_;
  // Each worker's names, met in all its parts so far, and their numbers in
  // the shared names.
  std::vector<std::unique_ptr<ledger::FirmNames>> worker_names_;
  std::vector<std::vector<ledger::FirmId>> ids_;
  // Last: its workers stop before what they use goes.
  std::unique_ptr<base::OrderedParts<Part>> parts_;
};

}  // namespace zachet::sheets
