#include "sheets/csv_import.h"

#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>

#include "base/decimal.h"
#include "base/error_numbers.h"
#include "base/stop.h"
#include "ledger/encoding_guess.h"
#include "ledger/fact_line.h"
#include "sheets/name_text.h"
#include "sheets/parallel_import.h"
#include "text/plain_form.h"
#include "text/utf8.h"

static_assert(CSV_MAJOR == 3, "libcsv 3 is expected");

namespace zachet::sheets {

namespace {

// Blanks and tabs are part of a field (RFC 4180), not trimmed.
int no_blanks(unsigned char) {
  return 0;
}

// A header's field as its name is compared: blanks away, Latin and
// Cyrillic letters small.
std::string column_name(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto b = static_cast<unsigned char>(field[i]);
    if (b == ' ' || b == '\t') continue;
    if (b >= 'A' && b <= 'Z') {
      name += static_cast<char>(b + 32);
    } else if (b == 0xD0 && i + 1 < field.size()) {
      const auto next = static_cast<unsigned char>(field[++i]);
      if (next >= 0x90 && next <= 0x9F) {  // А..П
        name += "\xD0";
        name += static_cast<char>(next + 0x20);
      } else if (next >= 0xA0 && next <= 0xAF) {  // Р..Я
        name += "\xD1";
        name += static_cast<char>(next - 0x20);
      } else {
        name += static_cast<char>(b);
        name += static_cast<char>(next);
      }
    } else {
      name += static_cast<char>(b);
    }
  }
  return name;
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

bool digits_only(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class AmountFault { none, empty, decimal, not_digits, out_of_range };

// An optional "-" and digits, nothing else, within -32768..32767.
AmountFault read_amount(std::string_view field, ledger::amount& sum) {
  if (field.empty()) return AmountFault::empty;
  const std::string_view digits = field.substr(field.starts_with('-') ? 1 : 0);
  if (!digits_only(digits)) {
    const std::size_t point = digits.find_first_of(".,");
    if (point != std::string_view::npos && digits_only(digits.substr(0, point)) &&
        digits_only(digits.substr(point + 1)))
      return AmountFault::decimal;
    return AmountFault::not_digits;
  }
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

CsvImporter::CsvImporter(Separator separator, bool plain_forms)
    : separator_(separator), plain_forms_(plain_forms), parser_(std::make_unique<csv_parser>()) {
  names_ = &result_.names;
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0)
    throw std::bad_alloc();
  csv_set_delim(parser_.get(), static_cast<unsigned char>(separator));
  csv_set_space_func(parser_.get(), no_blanks);
}

CsvImporter::CsvImporter(Separator separator, bool plain_forms, const CsvColumns& columns,
                         std::size_t first_row, ledger::FirmNames& names)
    : CsvImporter(separator, plain_forms) {
  past_start_ = true;  // no byte-order mark after the header
  row_ = first_row;
  header_seen_ = true;
  columns_ = columns.count;
  debtor_column_ = columns.debtor;
  amount_column_ = columns.amount;
  creditor_column_ = columns.creditor;
  names_ = &names;
}

std::optional<CsvColumns> CsvImporter::columns() const {
  if (!header_seen_) return std::nullopt;
  return CsvColumns{columns_, debtor_column_, amount_column_, creditor_column_};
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
  // Fields past those kept count too: ",,,x" is no empty row.
  if (!field.empty()) row_has_text_ = true;
  const std::size_t kept = header_seen_ ? columns_ : kHeaderFieldsKept;
  if (field_count_ < kept) {
    if (fields_.size() <= field_count_) fields_.resize(field_count_ + 1);
    fields_[field_count_].assign(field);
  }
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
  if (header_seen_ && !row_has_text_) {
    // The empty rows a spreadsheet writes within its range: ";;".
  } else if (header_seen_) {
    check_debt();
  } else {
    check_header();
    header_seen_ = true;
  }
  field_count_ = 0;
  row_has_text_ = false;
  ++row_;
  after_carriage_return_ = carriage_return;
}

void CsvImporter::check_header() {
  std::optional<std::size_t> debtor;
  std::optional<std::size_t> amount;
  std::optional<std::size_t> creditor;
  std::vector<std::string> others;
  const std::size_t kept = std::min(field_count_, fields_.size());
  for (std::size_t i = 0; i < kept; ++i) {
    const std::string name = column_name(fields_[i]);
    std::optional<std::size_t>* column = nullptr;
    if (name == kDebtorField || name == kRussianDebtorField) column = &debtor;
    if (name == kAmountField || name == kRussianAmountField) column = &amount;
    if (name == kCreditorField || name == kRussianCreditorField) column = &creditor;
    if (column != nullptr && !column->has_value())
      *column = i;
    else
      others.push_back(fields_[i]);
  }
  if (debtor && amount && creditor && field_count_ == kept) {
    debtor_column_ = *debtor;
    amount_column_ = *amount;
    creditor_column_ = *creditor;
    columns_ = field_count_;
    result_.ignored_columns = std::move(others);
    return;
  }
  columns_ = kDebtFields;
  std::string what = "no header row: " + header_text(separator_) + " expected";
  if (field_count_ == 1) {
    // One field that holds another program's separator.
    for (const Separator other : {Separator::semicolon, Separator::tab, Separator::comma}) {
      if (other == separator_ || fields_[0].find(static_cast<char>(other)) == std::string::npos)
        continue;
      what += other == Separator::tab
                  ? ", and this one is separated by tabs"
                  : ", and this one is separated by " + std::string(separator_text(other));
      what += ": try --separator ";
      what += separator_text(other);
      break;
    }
  }
  add_problem(std::move(what));
}

bool CsvImporter::take_name(std::string_view field, const char* role, std::string& bytes) {
  bytes.clear();
  // The mark export puts before a name a spreadsheet would take for a formula.
  if (field.starts_with(kTextMark) && needs_text_mark(field.substr(1))) field.remove_prefix(1);
  NameDecoding decoded = append_cp866_name(bytes, field);
  while (plain_forms_ && decoded.fault == NameFault::no_cp866_byte) {
    const std::optional<std::string_view> plain = text::plain_form(decoded.code_point);
    if (!plain) break;
    bytes += *plain;
    result_.replacements.push_back({row_, text::character_and_code(decoded.code_point) +
                                              " written as " + std::string(*plain)});
    field.remove_prefix(decoded.next);
    decoded = append_cp866_name(bytes, field);
  }
  switch (decoded.fault) {
    case NameFault::none:
      return true;
    case NameFault::not_utf8:
      add_problem(std::string("the ") + role + " is not UTF-8 text");
      return false;
    case NameFault::no_cp866_byte:
      add_problem(std::string("the ") + role + " holds " +
                  text::character_and_code(decoded.code_point) +
                  ", a character with no code page 866 byte");
      return false;
    case NameFault::carriage_return:
      add_problem(std::string("the ") + role + " holds " +
                  text::character_and_code(decoded.code_point) +
                  ", the glyph of a carriage return, which db.txt cannot keep in a name");
      return false;
  }
  return false;
}

void CsvImporter::check_debt() {
  if (field_count_ != columns_) {
    std::string what =
        std::to_string(field_count_) + (field_count_ == 1 ? " field: " : " fields: ");
    what += field_count_ < columns_ ? "a field is missing" : "an extra field";
    what += " (";
    what += columns_ == kDebtFields ? header_text(separator_)
                                    : "the header has " + std::to_string(columns_);
    what += ")";
    add_problem(std::move(what));
    return;
  }
  bool good = take_name(fields_[debtor_column_], "debtor", debtor_);
  ledger::amount sum = 0;
  std::string_view amount = fields_[amount_column_];
  amount.remove_prefix(std::min(amount.find_first_not_of(" \t"), amount.size()));
  amount.remove_suffix(amount.size() - (amount.find_last_not_of(" \t") + 1));
  switch (read_amount(amount, sum)) {
    case AmountFault::none:
      break;
    case AmountFault::empty:
      add_problem("the amount is empty");
      good = false;
      break;
    case AmountFault::decimal:
      add_problem("amounts are whole numbers (" + std::string(amount) + " in row " +
                  std::to_string(row_) + ")");
      good = false;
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
  good = take_name(fields_[creditor_column_], "creditor", creditor_) && good;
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
  pending_names_ += debtor_;
  const std::size_t debtor_end = pending_names_.size();
  pending_names_ += creditor_;
  pending_.push_back({debtor_end, sum, pending_names_.size()});
  if (pending_.size() == kPendingDebts) store_pending();
}

void CsvImporter::store_pending() {
  // The lookups of a batch overlap their waits for memory, as the loader's do.
  const std::size_t count = pending_.size();
  std::uint64_t hashes[2 * kPendingDebts] = {};
  std::string_view names[2 * kPendingDebts];
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const PendingDebt& debt = pending_[i];
    names[2 * i] = std::string_view(pending_names_).substr(start, debt.debtor_end - start);
    names[2 * i + 1] = std::string_view(pending_names_)
                           .substr(debt.debtor_end, debt.creditor_end - debt.debtor_end);
    start = debt.creditor_end;
    hashes[2 * i] = ledger::FirmNames::hash(names[2 * i]);
    hashes[2 * i + 1] = ledger::FirmNames::hash(names[2 * i + 1]);
  }
  names_->prefetch(hashes, 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const ledger::FirmId debtor = names_->intern(names[2 * i], hashes[2 * i]);
    const ledger::FirmId creditor = names_->intern(names[2 * i + 1], hashes[2 * i + 1]);
    result_.ledger.append_debt({debtor, pending_[i].sum, creditor});
  }
  pending_.clear();
  pending_names_.clear();
}

void CsvImporter::add_problem(std::string what) {
  add_problem(row_, std::move(what));
}

void CsvImporter::add_problem(std::size_t row, std::string what) {
  if (result_.problem_count == 0) {
    // No debt will be kept: let their memory go (a part's names are its worker's).
    if (names_ == &result_.names) result_.names = ledger::FirmNames();
    result_.ledger = ledger::DebtLedger();
    pending_.clear();
    pending_names_.clear();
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

CsvImport CsvImporter::finish(bool sheet_ends) {
  if (!past_start_) {
    past_start_ = true;
    parse(start_ == kUtf8ByteOrderMark ? std::string_view() : std::string_view(start_));
  }
  if (!sheet_ends) {
    // At the end of a row libcsv holds nothing.
    store_pending();
    return std::move(result_);
  }
  if (!broken_) {
    if (csv_fini(parser_.get(), on_field, on_row_end, this) != 0 &&
        csv_error(parser_.get()) == CSV_EPARSE)
      add_problem("a quoted field is not closed");
    if (failure_) std::rethrow_exception(failure_);
  }
  if (!header_seen_ && result_.problem_count == 0)
    add_problem(1, "no header row: " + header_text(separator_) + " expected");
  store_pending();
  return std::move(result_);
}

CsvImport import_csv(std::string_view bytes, Separator separator, bool plain_forms) {
  CsvImporter importer(separator, plain_forms);
  importer.feed(bytes);
  return importer.finish();
}

namespace {

// Past this much of the sheet the guess of its encoding is settled.
constexpr std::size_t kGuessedFrom = 1 << 20;

// The bytes of a single-byte code page as UTF-8.
void append_utf8_of(std::string& out, std::string_view bytes,
                    const std::array<char32_t, 256>& points) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    text::append_utf8(out, points[b] == 0 ? U'\uFFFD' : points[b]);  // unassigned: shown as such
  }
}

}  // namespace

namespace {

// The sheet's bytes into the importer as UTF-8: the first MiB held until
// its encoding is decided (or as told), then block by block.
template <class Importer>
class SheetDecoder {
 public:
  SheetDecoder(Importer& importer, std::optional<text::Encoding> told)
      : importer_(importer), encoding_(told) {}

  void feed(std::string_view bytes) {
    if (settled_) return decode(bytes);
    start_.append(bytes);
    if (start_.size() >= kGuessedFrom) settle();
  }

  // The end of the sheet; the encoding it was read in goes with the result.
  CsvImport finish() {
    if (!settled_) settle();
    CsvImport imported = importer_.finish();
    imported.encoding = *encoding_;
    imported.encoding_guessed = guessed_;
    imported.encoding_undecided = undecided_;
    return imported;
  }

 private:
  void decode(std::string_view bytes) {
    if (*encoding_ == text::Encoding::utf8) return importer_.feed(bytes);
    utf8_.clear();
    append_utf8_of(utf8_, bytes, text::code_points_of(*encoding_));
    importer_.feed(utf8_);
  }

  void settle() {
    settled_ = true;
    // A byte-order mark before bytes that are no UTF-8 says nothing.
    const std::string_view body = std::string_view(start_).substr(
        start_.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0);
    if (!encoding_) {
      guessed_ = true;
      // Nothing past ASCII is UTF-8 as well as anything.
      const bool ascii = std::none_of(body.begin(), body.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      encoding_ = ascii ? text::Encoding::utf8 : ledger::guess_encoding(sample(body));
    }
    if (!encoding_) {
      // Windows-1251 or KOI8-R alike: read as the one likelier in a sheet.
      undecided_ = true;
      encoding_ = text::Encoding::windows_1251;
    }
    decode(*encoding_ == text::Encoding::utf8 ? std::string_view(start_) : body);
    start_ = std::string();
  }

  // What is read so far, but a character cut at its end (past the first MiB,
  // the sheet goes on): the bytes up to the last ASCII one.
  std::string_view sample(std::string_view body) const {
    if (start_.size() < kGuessedFrom) return body;
    std::size_t end = body.size();
    while (end > 0 && static_cast<unsigned char>(body[end - 1]) >= 0x80) --end;
    return end == 0 ? body : body.substr(0, end);
  }

  Importer& importer_;
  std::optional<text::Encoding> encoding_;
  bool settled_ = false;
  bool guessed_ = false;
  bool undecided_ = false;
  std::string start_;
  std::string utf8_;
};

// The sheet's bytes, read block by block, through `importer`.
template <class Importer>
CsvImport read_sheet(files::FileLayer& files, const files::OpenFile& file, Importer& importer,
                     std::optional<text::Encoding> encoding) {
  using zachet::errors::kCannotOpen;
  SheetDecoder<Importer> decoder(importer, encoding);
  static constexpr std::size_t kBlock = 1 << 16;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    // A read that fails, or that the user let go, ends the import: nothing
    // may be made up for the bytes that could not be read.
    const files::IoResult<std::size_t> got = files.read(file, block.get(), kBlock);
    if (!got) zachet::throw_run_time_error(kCannotOpen, {}, files::error_number(got));
    if (*got == 0) break;
    decoder.feed(std::string_view(block.get(), *got));
    if (!importer.reading()) break;  // nothing more would be looked at
  }
  return decoder.finish();
}

}  // namespace

CsvImport import_csv_file(files::FileLayer& files, const char* path, const SheetReading& reading) {
  using zachet::errors::kCannotOpen;
  const files::IoResult<files::OpenFile> file = files.open_read(path);
  if (!file) zachet::throw_run_time_error(kCannotOpen, {}, files::error_number(file));
  struct stat info {};
  if (files.calls().fstat(file->descriptor.get(), info) != 0 || S_ISDIR(info.st_mode) ||
      S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
    zachet::throw_run_time_error(kCannotOpen, {}, S_ISDIR(info.st_mode) ? EISDIR : 0);
  // A sheet of a part or less gains nothing from more threads.
  const bool small =
      S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= reading.part_size;
  if (reading.threads <= 1 || small) {
    CsvImporter importer(reading.separator, reading.plain_forms);
    return read_sheet(files, *file, importer, reading.encoding);
  }
  ParallelCsvImporter importer(reading.separator, reading.plain_forms, reading.threads,
                               reading.part_size);
  return read_sheet(files, *file, importer, reading.encoding);
}

}  // namespace zachet::sheets
