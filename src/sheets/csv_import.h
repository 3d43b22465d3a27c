#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_layer.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "sheets/csv_format.h"
#include "text/code_page.h"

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

// The fields a debt takes from a row.
inline constexpr std::size_t kDebtFields = 3;

// At most this many problems are kept; all are counted.
inline constexpr std::size_t kProblemsKept = 100;

struct CsvImport {
  // The debts in row order; empty unless every row is good.
  ledger::FirmNames names;
  // Header fields that name no column import reads, each once.
  std::vector<std::string> ignored_columns;
  // The sheet's encoding, and whether it was guessed (import_csv_file).
  text::Encoding encoding = text::Encoding::utf8;
  bool encoding_guessed = false;
  bool encoding_undecided = false;  // Windows-1251 and KOI8-R read alike; taken as 1251
  // The characters written as their plain forms, by row.
  std::vector<CsvProblem> replacements;
  ledger::DebtLedger ledger;
  std::vector<CsvProblem> problems;  // the first kProblemsKept, in row order
  std::size_t problem_count = 0;
  bool ok() const { return problem_count == 0; }
};

// Where a sheet's header row put the fields a debt takes, and how many
// fields each row has.
struct CsvColumns {
  std::size_t count = kDebtFields;
  std::size_t debtor = 0, amount = 1, creditor = 2;
};

// About this many bytes of a sheet to a part, when it is read on several threads.
inline constexpr std::size_t kImportPartSize = std::size_t{1} << 20;

// Reads a sheet in UTF-8, fed block by block: an optional byte-order mark,
// the header row, then one row per debt. The header names the columns
// debtor, amount and creditor (or должник, сумма, кредитор) in any order,
// letter case and blanks ignored; other columns are ignored. Rows of
// nothing but empty fields are skipped, as are blank rows; an amount's
// blanks are trimmed. With `plain_forms`, a character code page 866
// lacks that has a plain form (text/plain_form.h) is written as that.
// Fields follow RFC 4180
// strictly (libcsv's strict mode): blanks belong to the field, and a quote
// out of place ends the reading at its row, as does a field longer than
// any a line of db.txt could hold, as soon as it passes that (so one
// endless field takes no more memory). Every other row is checked to the
// end of the sheet. A ' that export put before a name that a spreadsheet
// would take for a formula is taken away. Running out of memory throws
// std::bad_alloc.
class CsvImporter {
 public:
  explicit CsvImporter(Separator separator, bool plain_forms = false);
  // A part of a sheet after its header row, from the start of a row: its
  // rows numbered from `first_row`, its debts' names interned into `names`
  // (the result's names stay empty, and a problem leaves `names` as it is).
  CsvImporter(Separator separator, bool plain_forms, const CsvColumns& columns,
              std::size_t first_row, ledger::FirmNames& names);
  ~CsvImporter();
  CsvImporter(const CsvImporter&) = delete;
  CsvImporter& operator=(const CsvImporter&) = delete;

  void feed(std::string_view bytes);
  // Without `sheet_ends`, the bytes fed end at the end of a row and more
  // rows follow, read elsewhere.
  CsvImport finish(bool sheet_ends = true);
  // False once the rest of the sheet would not be read.
  bool reading() const { return !broken_; }
  // The columns, once the header row is read.
  std::optional<CsvColumns> columns() const;
  // The row being read, or the next one.
  std::size_t row() const { return row_; }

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
  bool plain_forms_;
  std::unique_ptr<csv_parser> parser_;
  std::exception_ptr failure_;  // thrown in a callback, rethrown once libcsv has returned
  bool broken_ = false;         // a quote out of place: the rest is not read
  std::string start_;           // the first bytes, until the byte-order mark is settled
  bool past_start_ = false;
  std::size_t row_ = 1;
  bool after_carriage_return_ = false;
  bool header_seen_ = false;
  // The fields of the row being read, as many as the header has (before
  // it, up to a bound), and the columns of the three that make a debt.
  static constexpr std::size_t kHeaderFieldsKept = 256;
  std::vector<std::string> fields_;
  std::size_t field_count_ = 0;
  bool row_has_text_ = false;  // a field of the row being read is not empty
  std::size_t columns_ = 0;
  std::size_t debtor_column_ = 0, amount_column_ = 1, creditor_column_ = 2;
  ledger::FirmNames* names_ = nullptr;  // result_.names, or a part's worker's
  std::string debtor_, creditor_, line_;
  // Good rows' debts whose names are looked up together, as the loader
  // does: their names stand one after the other in pending_names_.
  void store_pending();
  static constexpr std::size_t kPendingDebts = 64;
  struct PendingDebt {
    std::size_t debtor_end;
    ledger::amount sum;
    std::size_t creditor_end;
  };
  std::vector<PendingDebt> pending_;
  std::string pending_names_;
  CsvImport result_;
};

// The whole sheet at once.
CsvImport import_csv(std::string_view bytes, Separator separator, bool plain_forms = false);

// How import_csv_file reads a sheet.
struct SheetReading {
  Separator separator = Separator::comma;
  std::optional<text::Encoding> encoding;  // nullopt: guessed from the first MiB
  bool plain_forms = false;
  // Read on this many threads (parallel_import.h), in parts of this many bytes.
  std::size_t threads = 1;
  std::size_t part_size = kImportPartSize;
};

// Reads the sheet at `path` through the file layer, turned into UTF-8
// from its encoding (a byte-order mark says UTF-8). A file that cannot be
// opened or read (a directory, a FIFO or a socket included) stops the run
// with 1027, as a ledger that cannot be loaded does.
CsvImport import_csv_file(files::FileLayer& files, const char* path, const SheetReading& reading);

}  // namespace zachet::sheets
