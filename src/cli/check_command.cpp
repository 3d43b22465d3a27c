/*
 * Checks a ledger file and reports what is wrong with it. run_ledger_check opens the output,
 * check_file builds a reader (SerialCheck or ParallelCheck), and read_into pushes the file through
 * it a block at a time. Errors reach CheckReport through a callback, warnings are taken from the
 * findings after finish(), and the totals come last, so the output is errors, warnings, stop line,
 * summary. CheckReport turns a finding into either a text line or a record, and its writing() flag
 * ends the reading once the output has failed. The exit status is settled after the output is
 * closed, since a failed write outranks the verdict on the ledger.
 */
#include "cli/check_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "cli/fix_command.h"
#include "cli/output_format.h"
#include "cli/progress_line.h"
#include "ledger/fact_file.h"
#include "ledger/fact_line.h"
#include "ledger/ledger_check.h"
#include "ledger/parallel_check.h"
#include "program/error_texts.h"
#include "text/cp866.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

using ledger::ErrorHint;

// hint_text and the help of kCheckCommand spell the size as the literal 43,800. A changed constant
// would leave both texts wrong without this stop in the build.
static_assert(ledger::kLineBufferSize == 43'800, "the hint for a long line names the size");
using ledger::LineWarning;
using ledger::WarningKind;

// Exactly one takes the singular: "1 error", but "0 errors" and "2 errors".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

// 43801 as 43,801.
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  // Goes from the right, so the places still to come are not shifted by a comma already put in:
  // 1234567 becomes 1234,567 at 7 and 1,234,567 at 4, and at 1 the loop ends. Three digits or
  // fewer stay as they are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// The hint is appended straight to the error's text, so each one brings its own leading blank and
// `none` adds nothing. `saved_length` is read for too_long_to_save alone.
std::string hint_text(ErrorHint hint, std::size_t saved_length) {
  switch (hint) {
    case ErrorHint::none:
      return "";
    case ErrorHint::blank_line:
      return " (a blank line: the dialogue stops at it; zachet fix takes it away)";
    case ErrorHint::ctrl_z_line:
      return " (a Ctrl-Z end-of-file mark: the dialogue stops at it; zachet fix takes it away)";
    case ErrorHint::byte_order_mark:
      return " (the file begins with a UTF-8 byte-order mark, EF BB BF: the dialogue stops "
             "at it; zachet fix takes it away)";
    case ErrorHint::line_too_long:
      return " (the line, its line end included, is longer than 43,800 bytes)";
    case ErrorHint::too_long_to_save:
      return " (the dialogue loads this line, but a save writes it, its CR LF included, as " +
             grouped(saved_length) +
             " bytes, more than the 43,800 a line may have: every save of the ledger stops at "
             "it)";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns of unhandled enumerators can point out a new hint without a text.
  return "";
}

// Writes the findings as lines of text, or as records in `format`, each
// error's text read once. The records are the problems alone: the lines on
// the whole file go to `errors`, but in json, whose summary holds them.
class CheckReport {
 public:
  // `path` is kept as a view and `out` as a reference, so both must outlive the report. The error
  // texts are read through a file layer of the report's own, made on the same system calls as the
  // one that reads the ledger.
  CheckReport(files::FileLayer& files, std::string_view path, CheckedOutput& out,
              OutputFormat format, std::FILE* errors)
      : message_files_(files.calls(), nullptr),
        path_(path),
        shown_path_(text::shown_file_name(path)),
        out_(out),
        format_(format),
        errors_(errors) {
    // In text format records_ stays null, and that null is what the other methods test to choose
    // between a line and a record. Otherwise the header is asked for here, ahead of any finding,
    // so it does not depend on there being one.
    if (format == OutputFormat::text) return;
    records_ = RecordWriter::make(format, {"line", "column", "kind", "number", "text"}, no_firms_);
    records_->header(out_.text());
  }

  // start_line, the text, end_line: each finding has to go through these in this order, because
  // start_line writes the leading fields and end_line closes the line or record and updates
  // writing_.
  void error(const ledger::LineError& error) {
    start_line(error.line, error.column, error.number);
    text() += error_text(error.number);
    text() += hint_text(error.hint, error.saved_length);
    end_line();
  }

  // A warning holds firm ids, not names, so `names` must be the table of the same check. The names
  // are stored in code page 866 and are converted for the output.
  void warning(const ledger::FirmNames& names, const LineWarning& warning) {
    start_line(warning.line, warning.column, std::nullopt);
    const auto name = [&](ledger::FirmId firm) {
      return '"' + text::utf8_from_cp866(names.text(firm)) + '"';
    };
    switch (warning.kind) {
      case WarningKind::text_after_fact:
        text() += "text after \")\" is no part of the debt: no search sees it; a save keeps it";
        break;
      // With one likely encoding the command is complete as fix_command_text gives it. Where two
      // encodings fit, the second argument adds the --from choices and leaves the decision to the
      // user.
      case WarningKind::looks_like_utf8:
        fix_hint("UTF-8", "");
        break;
      case WarningKind::looks_like_windows_1251:
        fix_hint("Windows-1251", "");
        break;
      case WarningKind::looks_like_koi8_r:
        fix_hint("KOI8-R", "");
        break;
      case WarningKind::looks_like_windows_1251_or_koi8_r:
        fix_hint("Windows-1251 or KOI8-R", " --from windows-1251, or with --from koi8-r");
        break;
      case WarningKind::self_debt:
        text() += name(warning.firm) + " owes itself";
        break;
      case WarningKind::same_debt_twice:
        text() += "the same debt as line " + std::to_string(warning.other_line);
        break;
      case WarningKind::similar_names:
        text() += name(warning.firm) + " differs from " + name(warning.other_firm) + " of line " +
                  std::to_string(warning.other_line) +
                  " only in letter case, \xD1\x91/\xD0\xB5 or blanks at the ends";
        break;
    }
    end_line();
  }

  // The check stopped at its limit of errors.
  void stop(const ledger::CheckTotals& totals, std::size_t max_errors) {
    // A stop is not a finding and gets no record: tsv and csv say it on `errors_`, and json says
    // nothing here because its summary carries stopped_after_line and lines_not_read.
    if (records_) {
      if (format_ != OutputFormat::json)
        std::fprintf(errors_, "zachet: %s: stopped after %s, at line %zu: %s after it not read\n",
                     shown_path_.c_str(), counted(max_errors, "error", "errors").c_str(),
                     totals.stopped_after_line,
                     counted(totals.lines_not_read, "line", "lines").c_str());
      return;
    }
    text() += path_;
    text() += ": stopped after " + counted(max_errors, "error", "errors") + ", at line " +
              std::to_string(totals.stopped_after_line) + ": " +
              counted(totals.lines_not_read, "line", "lines") +
              " after it not read (--max-errors 0 checks them all)";
    end_line();
  }

  void summary(const ledger::CheckTotals& totals) {
    if (format_ == OutputFormat::json) {
      summary_record(totals);
      return;
    }
    std::string line = shown_path_;
    line += ": ";
    line += counted(totals.debts, "debt", "debts") + ", ";
    line += counted(totals.firms, "firm", "firms") + ", ";
    line += counted(totals.zero_debts, "zero debt", "zero debts") + "; ";
    line += counted(totals.errors, "error", "errors") + ", ";
    line += counted(totals.warnings, "warning", "warnings") + ": ";
    if (totals.first_error_line != 0) {
      line += "the dialogue stops at line " + std::to_string(totals.first_error_line);
    } else if (totals.first_unsavable_line != 0) {
      // After a stop the rest of the file was not checked, so the promise covers the lines read
      // and not the whole ledger.
      line += totals.stopped_after_line != 0 ? "the dialogue loads the lines read"
                                             : "the dialogue loads it";
      line += ", but every save stops at line " + std::to_string(totals.first_unsavable_line);
    } else {
      line += "the dialogue loads it";
    }
    if (records_) {
      // Beside a sheet, which is rows alone.
      std::fprintf(errors_, "zachet: %s\n", line.c_str());
      return;
    }
    text() += line;
    end_line();
  }

  // False once the output has failed or its reader has gone.
  bool writing() const { return writing_; }

 private:
  // Where a finding's text goes.
  std::string& text() { return records_ ? message_ : out_.text(); }

  // An error's number, or a warning.
  void start_line(std::size_t line, std::size_t column, std::optional<std::uint16_t> number) {
    if (records_) {
      std::string& out = out_.text();
      records_->number(out, static_cast<std::int64_t>(line));
      records_->number(out, static_cast<std::int64_t>(column));
      records_->text(out, number ? "error" : "warning");
      if (number)
        records_->number(out, *number);
      else
        records_->none(out);
      // message_ is reused from one finding to the next; without this the record would begin with
      // the text of the finding before it.
      message_.clear();
      return;
    }
    text() += shown_path_;
    text() += ':';
    text() += std::to_string(line);
    text() += ':';
    text() += std::to_string(column);
    text() += ": ";
    if (!number) {
      text() += "warning: ";
      return;
    }
    text() += "error ";
    text() += std::to_string(*number);
    text() += ": ";
  }
  void end_line() {
    if (records_) {
      records_->text(out_.text(), message_);
      records_->end(out_.text());
    } else {
      text() += '\n';
    }
    // maybe_flush() stands first so that it runs whatever writing_ says, and the && keeps writing_
    // false once it has become false.
    writing_ = out_.maybe_flush() && writing_;
  }

  void summary_record(const ledger::CheckTotals& totals) {
    records_->summary(out_.text(), {{"debts", totals.debts},
                                    {"firms", totals.firms},
                                    {"zero_debts", totals.zero_debts},
                                    {"errors", totals.errors},
                                    {"warnings", totals.warnings},
                                    {"first_error_line", totals.first_error_line},
                                    {"first_unsavable_line", totals.first_unsavable_line},
                                    {"stopped_after_line", totals.stopped_after_line},
                                    {"lines_not_read", totals.lines_not_read}});
    writing_ = out_.maybe_flush() && writing_;
  }

  // `from` is appended directly to the command, so it must be empty or begin with a blank.
  void fix_hint(std::string_view encoding, std::string_view from) {
    text() += "the names look like ";
    text() += encoding;
    text() += ", not code page 866, and match nothing typed in the dialogue; convert with: ";
    text() += fix_command_text(path_);
    text() += from;
  }

  // Looks before it emplaces, because the arguments of emplace are evaluated even for a known
  // number and would read the text again. A thousand errors with one number cost one reading. The
  // reference returned stays good, as a std::map does not move its entries.
  const std::string& error_text(std::uint16_t number) {
    auto known = texts_.find(number);
    if (known == texts_.end())
      known = texts_.emplace(number, program::error_text(message_files_, number)).first;
    return known->second;
  }

  files::FileLayer message_files_;
  std::string_view path_;
  std::string shown_path_;
  CheckedOutput& out_;
  OutputFormat format_;
  std::FILE* errors_;
  // No record here has a firm field, but RecordWriter::make takes a table of names. Declared
  // before records_, so it is destroyed after the writer that was given it.
  const ledger::FirmNames no_firms_;
  std::unique_ptr<RecordWriter> records_;
  std::string message_;  // a finding's text, for its record
  std::map<std::uint16_t, std::string> texts_;
  bool writing_ = true;
};

// The check on one thread, read through a block of its own.
class SerialCheck {
 public:
  // SerialCheck and ParallelCheck offer the same room(), took() and check(), which is all that
  // read_into and check_file use; a change to one of these must be made in both. The block is left
  // uninitialised, since took() passes on just the bytes a read has filled.
  SerialCheck(std::function<void(const ledger::LineError&)> on_error, std::size_t max_errors)
      : check_(std::move(on_error), max_errors), block_(new char[kReadBlock]) {}
  std::span<char> room() { return {block_.get(), kReadBlock}; }
  // The view points into the block that the next read overwrites, so it is good for this call
  // alone.
  void took(std::size_t count) { check_.feed(std::string_view(block_.get(), count)); }
  ledger::LedgerCheck& check() { return check_; }

 private:
  static constexpr std::size_t kReadBlock = 1 << 16;
  ledger::LedgerCheck check_;
  std::unique_ptr<char[]> block_;
};

// On several threads, read straight into the parts' buffers.
class ParallelCheck {
 public:
  ParallelCheck(std::function<void(const ledger::LineError&)> on_error, std::size_t max_errors,
                std::size_t threads)
      : check_(std::move(on_error), max_errors, threads) {}
  // room() and took() go in pairs: a read fills the front of the span, and took() is told how many
  // bytes of it are valid.
  std::span<char> room() { return check_.room(); }
  void took(std::size_t count) { check_.took(count); }
  ledger::ParallelLedgerCheck& check() { return check_; }

 private:
  ledger::ParallelLedgerCheck check_;
};

// Feeds the file to the check; a run-time error comes back as a value.
template <class Reader>
Result<void> read_into(files::FileLayer& files, const char* path, Reader& reader,
                       const CheckReport& report) {
  // Every way of failing to read gives the same dialogue error; the system's error number tells
  // them apart.
  const auto cannot_read = [](int system_error) {
    return run_time_failure(errors::kCannotOpen, call_sites::kLoad, system_error);
  };
  const files::IoResult<files::OpenFile> file = files.open_read(path);
  if (!file) return cannot_read(files::error_number(file));
  // Only a regular file: a device may never end, and a FIFO is read once.
  struct stat info {};
  // Asks the open descriptor and not the path, so the file examined is the one read even if the
  // name is given to another file meanwhile. A directory is reported as EISDIR; other kinds have
  // no system error of their own and pass 0.
  if (files.calls().fstat(file->descriptor.get(), info) != 0 || !S_ISREG(info.st_mode))
    return cannot_read(S_ISDIR(info.st_mode) ? EISDIR : 0);
  // The loop does not ask whether the check has reached its limit of errors: the rest of the file
  // is still handed over, and the check accounts for the lines not read.
  while (report.writing()) {
    const std::span<char> room = reader.room();
    const files::IoResult<std::size_t> got = files.read(*file, room.data(), room.size());
    if (!got) return cannot_read(files::error_number(got));
    // Zero bytes mean the end of the file, so room() must not give an empty span: a read into it
    // would look like the end too.
    if (*got == 0) break;
    reader.took(*got);
  }
  return {};
}

// Reads the file into the check and writes what it found; the totals go
// to `totals`.
template <class Reader>
Result<void> check_file(const char* path, std::size_t max_errors, files::FileLayer& files,
                        CheckedOutput& text, CheckReport& report, MonotonicClock clock,
                        std::FILE* errors, ledger::CheckTotals& totals, std::size_t threads) {
  // The problems may go to the same terminal: each takes the line off
  // first, and what waits is written before the line is shown again.
  ProgressLine progress(files.calls(), errors, std::move(clock));
  const auto on_error = [&](const ledger::LineError& found) {
    progress.erase();
    report.error(found);
  };
  // Declared after `progress` and `on_error`, so the check, which holds the callback, is destroyed
  // before the things the callback refers to.
  std::unique_ptr<Reader> reader;
  // Only ParallelCheck's constructor takes a thread count. With a plain `if` both calls would have
  // to compile for both readers.
  if constexpr (std::is_same_v<Reader, ParallelCheck>)
    reader = std::make_unique<Reader>(on_error, max_errors, threads);
  else
    reader = std::make_unique<Reader>(on_error, max_errors);
  progress.step("check: reading " + text::shown_file_name(path));
  const std::uint64_t size = file_size(files.calls(), path);
  // The size serves the reservation and the progress line. The reading itself goes by the end of
  // the file, so a file that has grown since is still read to its end.
  reader->check().reserve(static_cast<std::size_t>(size));
  Result<void> read;
  {
    const ReadProgress reading(files, progress, size, [&] {
      // write_block with an empty block is a plain flush: it sends what is waiting without the
      // full block that maybe_flush() waits for.
      if (!text.text().empty()) text.write_block({});
    });
    read = read_into(files, path, *reader, report);
  }
  progress.erase();
  // A failed read gives no warnings, stop line or summary, and `totals` keeps its initial values.
  // Errors already found stay in the output and are written by the caller's finish().
  if (!read) return read;
  auto& check = reader->check();
  // The check is told here that the input is complete; its findings are taken only after that.
  check.finish();
  const ledger::CheckFindings& found = check.findings();
  for (const LineWarning& warning : found.warnings()) {
    if (!report.writing()) break;
    report.warning(found.names(), warning);
  }
  // Copied out for the caller, which needs the totals for the exit status after the reader and its
  // findings are gone.
  totals = found.totals();
  if (totals.stopped_after_line != 0 && report.writing()) report.stop(totals, max_errors);
  report.summary(totals);
  return read;
}

}  // namespace

// Takes over the descriptor `out` and closes it on the ways out through finish(). The statuses are
// weighed in this order: a failed read, a failed output, then the verdict on the ledger.
int run_ledger_check(const char* path, bool strict, std::size_t max_errors, files::FileLayer& files,
                     int out, std::FILE* errors, OutputFormat format, MonotonicClock clock,
                     std::size_t threads) {
  // Stands outside the try block, so that what was collected before memory ran out can still be
  // written below.
  CheckedOutput text(files.calls(), out);
  Result<void> read;
  ledger::CheckTotals totals;
  try {
    CheckReport report(files, path, text, format, errors);
    read = threads > 1 ? check_file<ParallelCheck>(path, max_errors, files, text, report,
                                                   std::move(clock), errors, totals, threads)
                       : check_file<SerialCheck>(path, max_errors, files, text, report,
                                                 std::move(clock), errors, totals, threads);
  } catch (const std::bad_alloc&) {
    read = run_time_failure(errors::kLastingMemory);
  }
  // Before the error line, so that the findings made up to a failed read are out first.
  const int written = text.finish();
  if (!read)
    return write_error_line(errors, files, read.error(), path, 0,
                            std::string_view(path) == ledger::kFactFileName);
  // A reader that has gone away counts as success here, so `zachet check | head` still ends with a
  // verdict, on as much of the ledger as was read by then.
  if (const int status = output_status(written, errors); status != exit_status::kDone)
    return status;
  // With no errors and two warnings the status is 0 without `strict` and 6 with it.
  const bool refused = totals.errors > 0 || (strict && totals.warnings > 0);
  return refused ? exit_status::kCheckFoundErrors : exit_status::kDone;
}

namespace {

// The constructor ties the options to the arguments, check() judges what was typed, and run() uses
// the result; run() relies on check() having filled max_errors and the format.
class Check final : public InvocationOf<CheckArguments> {
 public:
  explicit Check(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    app.add_flag("--strict", arguments_.strict);
    // Taken as text and not as a number, so that check() decides what is valid and words the
    // complaint. The option is kept to ask later whether it was given.
    max_errors_ = app.add_option("--max-errors", typed_max_errors_)->type_name("N");
    format_.define(options);
  }

  std::string check(std::string_view) override {
    if (auto problem = format_.take(arguments_.format); !problem.empty()) return problem;
    // Not given: the default of CheckArguments, 100, stays.
    if (max_errors_->count() == 0) return {};
    const char* const first = typed_max_errors_.data();
    const char* const last = first + typed_max_errors_.size();
    // from_chars skips no blanks and takes no sign for an unsigned type, so "-1" and "+5" fail at
    // once; "10x" leaves `end` short of `last`, and a number too large sets `error`. "0" passes
    // and means no limit.
    const auto [end, error] = std::from_chars(first, last, arguments_.max_errors);
    if (first == last || error != std::errc{} || end != last)
      return "--max-errors must be a whole number from 0 up";
    return {};
  }

  int run(BatchRun& where) const override {
    return run_ledger_check(arguments_.ledger.c_str(), arguments_.strict, arguments_.max_errors,
                            where.files, where.out, where.errors, arguments_.format, steady_now,
                            where.threads);
  }

 private:
  std::string typed_max_errors_;
  CLI::Option* max_errors_ = nullptr;
  FormatOption format_;
};

}  // namespace

// A constexpr object has internal linkage by default; the extern declaration in the header is what
// lets other sources use it. The help repeats values set elsewhere, such as the default of 100
// errors and status 6, and has to be changed along with them.
constexpr Command kCheckCommand{
    "check", "[-f FILE] [--strict] [--max-errors N] [--format text|tsv|csv|json]",
    "report every problem of the ledger, then a summary",
    "Reads the ledger as the dialogue does, but goes on past each error. Every\n"
    "line the dialogue would stop at is reported as\n"
    "    FILE:LINE:COLUMN: error NUMBER: text\n"
    "with the dialogue's error number; then warnings in the same form: text\n"
    "after \")\", names in UTF-8, Windows-1251 or KOI8-R rather than code page\n"
    "866 (with the zachet fix command that converts them), a firm owing itself, the same debt\n"
    "twice, names that differ only in letter case, \xD1\x91/\xD0\xB5 or blanks at the ends.\n"
    "A line that loads but that a save would write longer than 43,800 bytes\n"
    "(its CR LF included) is error 2001: no save of the ledger could succeed.\n"
    "The last line counts debts, firms, zero debts, errors and warnings.\n"
    "Only a regular file is read (error 1027 otherwise).\n"
    "Exit status 0 when the dialogue would load and save the ledger, 6 when not.\n"
    "\n"
    "  --strict        warnings count as errors for the exit status\n"
    "  --max-errors N  stop after N errors (default 100; 0: never), with a\n"
    "                  line saying how many lines were not read\n"
    "  --format tsv|csv  a header row, then a row per problem: line, column,\n"
    "                  kind (error or warning), number (empty for a warning),\n"
    "                  text; the last line and the stop go to standard error\n"
    "  --format json   one JSON object a line per problem with the same fields\n"
    "                  (number null for a warning), then {\"summary\":{\"debts\",\n"
    "                  \"firms\", \"zero_debts\", \"errors\", \"warnings\",\n"
    "                  \"first_error_line\", \"first_unsavable_line\",\n"
    "                  \"stopped_after_line\", \"lines_not_read\"}} (0: none)\n",
    define_as<Check>};

}  // namespace zachet::cli
