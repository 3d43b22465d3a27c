#include "sheets/csv_import.h"

#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/decimal.h"
#include "base/error_numbers.h"
#include "base/stop.h"
#include "ledger/fact_line.h"
#include "sheets/name_text.h"

static_assert(CSV_MAJOR == 3, "libcsv 3 is expected");

namespace zachet::sheets {

namespace {

// Blanks and tabs are part of a field (RFC 4180), not trimmed.
int no_blanks(unsigned char) {
  return 0;
}

bool same_letters(std::string_view field, std::string_view name) {
  if (field.size() != name.size()) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i] >= 'A' && field[i] <= 'Z' ? static_cast<char>(field[i] + 32) : field[i];
    if (c != name[i]) return false;
  }
  return true;
}

std::string header_text(Separator separator) {
  const char s = static_cast<char>(separator);
  std::string text(kDebtorField);
  text += s;
  text += kAmountField;
  text += s;
  text += kCreditorField;
  return text;
}

std::string code_point_text(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

enum class AmountFault { none, not_digits, out_of_range };

// An optional "-" and digits, nothing else, within -32768..32767.
AmountFault read_amount(std::string_view field, ledger::amount& sum) {
  const std::string_view digits = field.substr(field.starts_with('-') ? 1 : 0);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return AmountFault::not_digits;
  const char* last = field.data() + field.size();
  return base::read_decimal(field.data(), last, sum) == last ? AmountFault::none
                                                             : AmountFault::out_of_range;
}

// No name of a line of db.txt is longer than the line, and each of its
// bytes is at most three bytes of UTF-8: a longer field is no name or
// amount, and libcsv would hold all of it.
constexpr std::size_t kLongestField = 3 * ledger::kLineBufferSize;
// libcsv is handed this much at a time, so that a field that passes the
// longest is caught before it grows much further.
constexpr std::size_t kParsedAtOnce = 1 << 16;

}  // namespace

std::string problem_text(const CsvProblem& problem) {
  return "row " + std::to_string(problem.row) + ": " + problem.what;
}

CsvImporter::CsvImporter(Separator separator)
    : separator_(separator), parser_(std::make_unique<csv_parser>()) {
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0)
    throw std::bad_alloc();
  csv_set_delim(parser_.get(), static_cast<unsigned char>(separator));
  csv_set_space_func(parser_.get(), no_blanks);
}

CsvImporter::~CsvImporter() {
  csv_free(parser_.get());
}

void CsvImporter::on_field(void* data, std::size_t size, void* self) {
  auto& importer = *static_cast<CsvImporter*>(self);
  if (importer.failure_ || importer.broken_) return;
  try {
    importer.take_field(std::string_view(static_cast<const char*>(data), size));
  } catch (...) {
    importer.failure_ = std::current_exception();  // nothing may unwind through libcsv
  }
}

void CsvImporter::on_row_end(int terminator, void* self) {
  auto& importer = *static_cast<CsvImporter*>(self);
  if (importer.failure_ || importer.broken_) return;
  try {
    importer.end_row(terminator);
  } catch (...) {
    importer.failure_ = std::current_exception();
  }
}

void CsvImporter::take_field(std::string_view field) {
  if (field.size() > kLongestField) return refuse_long_field();
  if (field_count_ < kFields) fields_[field_count_].assign(field);
  ++field_count_;
}

void CsvImporter::refuse_long_field() {
  add_problem("field " + std::to_string(field_count_ + 1) + " is longer than " +
              std::to_string(kLongestField) +
              " bytes, more than a line of db.txt can hold: the rows after it are not read");
  broken_ = true;
}

void CsvImporter::end_row(int terminator) {
  const bool carriage_return = terminator == CSV_CR;
  if (field_count_ == 0) {
    // Every line end is reported: the line feed of a CR LF ends nothing.
    if (!(terminator == CSV_LF && after_carriage_return_)) ++row_;
    after_carriage_return_ = carriage_return;
    return;
  }
  if (header_seen_) {
    check_debt();
  } else {
    check_header();
    header_seen_ = true;
  }
  field_count_ = 0;
  ++row_;
  after_carriage_return_ = carriage_return;
}

void CsvImporter::check_header() {
  if (field_count_ == kFields && same_letters(fields_[0], kDebtorField) &&
      same_letters(fields_[1], kAmountField) && same_letters(fields_[2], kCreditorField))
    return;
  std::string what = "no header row: " + header_text(separator_) + " expected";
  const Separator other = separator_ == Separator::comma ? Separator::semicolon : Separator::comma;
  if (field_count_ == 1 && same_letters(fields_[0], header_text(other))) {
    what += ", and this one is separated by '";
    what += static_cast<char>(other);
    what += '\'';
  }
  add_problem(std::move(what));
}

bool CsvImporter::take_name(std::string_view field, const char* role, std::string& bytes) {
  bytes.clear();
  // The mark export puts before a name a spreadsheet would take for a formula.
  if (field.starts_with(kTextMark) && needs_text_mark(field.substr(1))) field.remove_prefix(1);
  const NameDecoding decoded = append_cp866_name(bytes, field);
  switch (decoded.fault) {
    case NameFault::none:
      return true;
    case NameFault::not_utf8:
      add_problem(std::string("the ") + role + " is not UTF-8 text");
      return false;
    case NameFault::no_cp866_byte:
      add_problem(std::string("the ") + role + " holds " + code_point_text(decoded.code_point) +
                  ", a character with no code page 866 byte");
      return false;
    case NameFault::carriage_return:
      add_problem(std::string("the ") + role + " holds " + code_point_text(decoded.code_point) +
                  ", the glyph of a carriage return, which db.txt cannot keep in a name");
      return false;
  }
  return false;
}

void CsvImporter::check_debt() {
  if (field_count_ != kFields) {
    std::string what =
        std::to_string(field_count_) + (field_count_ == 1 ? " field: " : " fields: ");
    what += field_count_ < kFields ? "a field is missing" : "an extra field";
    what += " (" + header_text(separator_) + ")";
    add_problem(std::move(what));
    return;
  }
  bool good = take_name(fields_[0], "debtor", debtor_);
  ledger::amount sum = 0;
  switch (read_amount(fields_[1], sum)) {
    case AmountFault::none:
      break;
    case AmountFault::not_digits:
      add_problem("the amount is not a whole number (an optional - and digits)");
      good = false;
      break;
    case AmountFault::out_of_range:
      add_problem("the amount is outside -32768..32767");
      good = false;
      break;
  }
  good = take_name(fields_[2], "creditor", creditor_) && good;
  if (!good) return;
  // Escapes at most double a name: only a long pair of names can overflow the line.
  if (2 * (debtor_.size() + creditor_.size()) + 32 > ledger::kLineBufferSize) {
    line_.clear();
    ledger::append_fact_line(line_, debtor_, sum, creditor_);
    if (line_.size() > ledger::kLineBufferSize) {
      add_problem("the debt's line in db.txt would be longer than " +
                  std::to_string(ledger::kLineBufferSize) + " bytes");
      return;
    }
  }
  if (result_.problem_count != 0) return;
  result_.ledger.append_debt({result_.names.intern(debtor_), sum, result_.names.intern(creditor_)});
}

void CsvImporter::add_problem(std::string what) {
  add_problem(row_, std::move(what));
}

void CsvImporter::add_problem(std::size_t row, std::string what) {
  if (result_.problem_count == 0) {
    // No debt will be kept: let their memory go.
    result_.names = ledger::FirmNames();
    result_.ledger = ledger::DebtLedger();
  }
  ++result_.problem_count;
  if (result_.problems.size() < kProblemsKept) result_.problems.push_back({row, std::move(what)});
}

void CsvImporter::parse(std::string_view bytes) {
  while (!broken_ && !bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kParsedAtOnce);
    bytes.remove_prefix(piece.size());
    const std::size_t parsed =
        csv_parse(parser_.get(), piece.data(), piece.size(), on_field, on_row_end, this);
    if (failure_) std::rethrow_exception(failure_);
    if (broken_) return;
    if (parsed != piece.size()) {
      if (csv_error(parser_.get()) != CSV_EPARSE) throw std::bad_alloc();
      add_problem(
          "a quote out of place (a quoted field ends at a separator or the row's end, and a "
          "quote inside a field is doubled): the rows after it are not read");
      broken_ = true;
      return;
    }
    // The field libcsv is still gathering.
    if (parser_->entry_pos > kLongestField) refuse_long_field();
  }
}

void CsvImporter::feed(std::string_view bytes) {
  if (past_start_) return parse(bytes);
  start_.append(bytes);
  if (start_.size() < kUtf8ByteOrderMark.size()) return;
  past_start_ = true;
  std::string_view first(start_);
  if (first.starts_with(kUtf8ByteOrderMark)) first.remove_prefix(kUtf8ByteOrderMark.size());
  parse(first);
  start_ = std::string();
}

CsvImport CsvImporter::finish() {
  if (!past_start_) {
    past_start_ = true;
    parse(start_ == kUtf8ByteOrderMark ? std::string_view() : std::string_view(start_));
  }
  if (!broken_) {
    if (csv_fini(parser_.get(), on_field, on_row_end, this) != 0 &&
        csv_error(parser_.get()) == CSV_EPARSE)
      add_problem("a quoted field is not closed");
    if (failure_) std::rethrow_exception(failure_);
  }
  if (!header_seen_ && result_.problem_count == 0)
    add_problem(1, "no header row: " + header_text(separator_) + " expected");
  return std::move(result_);
}

CsvImport import_csv(std::string_view bytes, Separator separator) {
  CsvImporter importer(separator);
  importer.feed(bytes);
  return importer.finish();
}

CsvImport import_csv_file(files::FileLayer& files, const char* path, Separator separator) {
  using zachet::errors::kCannotOpen;
  const files::IoResult<files::OpenFile> file = files.open_read(path);
  if (!file) zachet::throw_run_time_error(kCannotOpen);
  struct stat info {};
  if (files.calls().fstat(file->descriptor.get(), info) != 0 || S_ISDIR(info.st_mode) ||
      S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
    zachet::throw_run_time_error(kCannotOpen);
  CsvImporter importer(separator);
  static constexpr std::size_t kBlock = 1 << 16;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    // A read that fails, or that the user let go, ends the import: nothing
    // may be made up for the bytes that could not be read.
    const files::IoResult<std::size_t> got = files.read(*file, block.get(), kBlock);
    if (!got) zachet::throw_run_time_error(kCannotOpen);
    if (*got == 0) break;
    importer.feed(std::string_view(block.get(), *got));
    if (!importer.reading()) break;  // nothing more would be looked at
  }
  return importer.finish();
}

}  // namespace zachet::sheets
