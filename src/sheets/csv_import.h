#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_layer.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "sheets/csv_format.h"

struct csv_parser;

namespace zachet::sheets {

// One thing wrong with a sheet.
struct CsvProblem {
  std::size_t row;  // as a spreadsheet numbers it: the first row is 1, blank rows count
  std::string what;
  friend bool operator==(const CsvProblem&, const CsvProblem&) = default;
};

// "row 5: " and what is wrong.
std::string problem_text(const CsvProblem& problem);

// At most this many problems are kept; all are counted.
inline constexpr std::size_t kProblemsKept = 100;

struct CsvImport {
  // The debts in row order; empty unless every row is good.
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  std::vector<CsvProblem> problems;  // the first kProblemsKept, in row order
  std::size_t problem_count = 0;
  bool ok() const { return problem_count == 0; }
};

// Reads a sheet in the form export_csv writes, fed block by block: an
// optional byte-order mark, the header row (its names in any letter case),
// then one row per debt. Blank rows are skipped. Fields follow RFC 4180
// strictly (libcsv's strict mode): blanks belong to the field, and a quote
// out of place ends the reading at its row, as does a field longer than
// any a line of db.txt could hold, as soon as it passes that (so one
// endless field takes no more memory). Every other row is checked to the
// end of the sheet. A ' that export put before a name that a spreadsheet
// would take for a formula is taken away. Running out of memory throws
// std::bad_alloc.
class CsvImporter {
 public:
  explicit CsvImporter(Separator separator);
  ~CsvImporter();
  CsvImporter(const CsvImporter&) = delete;
  CsvImporter& operator=(const CsvImporter&) = delete;

  void feed(std::string_view bytes);
  CsvImport finish();
  // False once the rest of the sheet would not be read.
  bool reading() const { return !broken_; }

 private:
  static void on_field(void* data, std::size_t size, void* self);
  static void on_row_end(int terminator, void* self);
  void parse(std::string_view bytes);
  void take_field(std::string_view field);
  // A field longer than any name or amount: the rest is not read.
  void refuse_long_field();
  void end_row(int terminator);
  void check_header();
  void check_debt();
  bool take_name(std::string_view field, const char* role, std::string& bytes);
  void add_problem(std::string what);  // at the row being read
  void add_problem(std::size_t row, std::string what);

  Separator separator_;
  std::unique_ptr<csv_parser> parser_;
  std::exception_ptr failure_;  // thrown in a callback, rethrown once libcsv has returned
  bool broken_ = false;         // a quote out of place: the rest is not read
  std::string start_;           // the first bytes, until the byte-order mark is settled
  bool past_start_ = false;
  std::size_t row_ = 1;
  bool after_carriage_return_ = false;
  bool header_seen_ = false;
  static constexpr std::size_t kFields = 3;
  std::string fields_[kFields];
  std::size_t field_count_ = 0;
  std::string debtor_, creditor_, line_;
  CsvImport result_;
};

// The whole sheet at once.
CsvImport import_csv(std::string_view bytes, Separator separator);

// Reads the sheet at `path` through the file layer. A file that cannot be
// opened or read (a directory, a FIFO or a socket included) stops the run
// with 1027, as a ledger that cannot be loaded does.
CsvImport import_csv_file(files::FileLayer& files, const char* path, Separator separator);

}  // namespace zachet::sheets
