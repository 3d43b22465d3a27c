/*
 * Cancels debts that run in circles, optionally saves the lowered ledger, and reports what was
 * done. clear_ledger loads the file, has the clearing computed and then checked against the
 * ledger, posts it through post_clearing if asked, and only then fills the output. The ledger in
 * memory stays as it was read throughout; posting works on a copy, so the report can still show
 * the old sums. The amounts in `cancelled` are matched to debts by their position in list_debts
 * order, and each walk over the debts here depends on that.
 */
#include "cli/clear_command.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/exit_status.h"
#include "base/stop_flags.h"
#include "clearing/apply_clearing.h"
#include "clearing/clearing.h"
#include "clearing/clearing_check.h"
#include "clearing/clearing_report.h"
#include "cli/checked_output.h"
#include "cli/ledger_run.h"
#include "cli/output_format.h"
#include "cli/progress_line.h"
#include "ledger/fact_file.h"
#include "program/signal_handlers.h"
#include "text/cp866.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// What a posting did to the ledger's debts.
struct Lowered {
  // Counts every debt lowered, those counted in to_zero included.
  std::size_t debts = 0;
  std::size_t to_zero = 0;
};

// check_failed stands both for a clearing that did not pass its check and for one that
// apply_clearing refused; either way the file is left alone.
enum class FileOutcome { not_asked, nothing_to_cancel, posted, check_failed };

// `ledger` must be the one from before the posting, as the cancelled amount is compared with the
// old sum: 500 less 500 counts in both fields, 500 less 200 in `debts` alone.
Lowered lowered_debts(const ledger::DebtLedger& ledger, const clearing::Clearing& clearing) {
  Lowered lowered;
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    // The position moves on for each debt, untouched ones too; skipping one would pair the later
    // debts with the wrong amounts.
    const ledger::amount cancelled = clearing.cancelled[position++];
    if (cancelled != 0) {
      ++lowered.debts;
      if (cancelled == debt.sum) ++lowered.to_zero;
    }
    return true;
  });
  return lowered;
}

// The last line: what became of the file.
std::string file_line(std::string_view path, FileOutcome outcome, const Lowered& lowered) {
  std::string line = text::shown_file_name(path);
  switch (outcome) {
    case FileOutcome::not_asked:
      line += ": not written (--post writes the cancellations)\n";
      break;
    case FileOutcome::nothing_to_cancel:
      line += ": nothing to cancel, not written\n";
      break;
    case FileOutcome::posted:
      line += ": posted, " + std::to_string(lowered.debts) +
              (lowered.debts == 1 ? " debt lowered, " : " debts lowered, ") +
              std::to_string(lowered.to_zero) + " of them to 0\n";
      break;
    case FileOutcome::check_failed:
      line += ": not written, the self-check failed\n";
      break;
  }
  return line;
}

// Saves the ledger less the cancellations; `ledger` stays as it was read,
// for the report. False, nothing saved, when the clearing does not fit it.
// `hold` begins with the save.
bool post_clearing(files::FileLayer& files, const ledger::FirmNames& names,
                   const ledger::DebtLedger& ledger, const files::LoadedFile& loaded,
                   const clearing::Clearing& result, std::optional<program::TerminationHold>& hold,
                   files::LockWaitNotice& waiting, std::size_t& error_line) {
  // Lowering the copy leaves the caller's sums unchanged for the note below and for the report.
  ledger::DebtLedger posted = ledger;
  if (!clearing::apply_clearing(result, posted)) return false;
  ledger::SaveNote note{"clear", {{"post", true}}, {}};
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    // The increment comes first, so below `position` counts from 1: the first debt reads
    // cancelled[0] and is noted as 1. It is given twice because a posting leaves each debt in its
    // place.
    const ledger::amount cancelled = result.cancelled[position++];
    if (cancelled != 0)
      note.changes.push_back({position, position, std::string(names.text(debt.debtor)),
                              std::string(names.text(debt.creditor)), debt.sum,
                              static_cast<ledger::amount>(debt.sum - cancelled)});
    return true;
  });
  // Made only once the copy is ready, so a refused clearing holds nothing back. The hold belongs
  // to the caller and lasts beyond this function.
  hold.emplace();
  ledger::save_fact_file(files, names, posted, loaded, note, zachet::stop_if_requested, &waiting,
                         &error_line);
  // save_fact_file gives no result that is looked at here, so a save that fails must leave by an
  // exception; returning from it counts as saved.
  return true;
}

// The values of "file" in the json summary, kept apart from the wording of file_line.
constexpr std::string_view file_outcome_text(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::not_asked:
      return "not_written";
    case FileOutcome::nothing_to_cancel:
      return "nothing_to_cancel";
    case FileOutcome::posted:
      return "posted";
    case FileOutcome::check_failed:
      return "check_failed";
  }
  return "";
}

// The report as records: in tsv and csv every positive debt, the sheet of
// set-offs; in json each debt that changes, then `summary`.
void write_clearing_records(OutputFormat format, const ledger::FirmNames& names,
                            const ledger::DebtLedger& ledger, const clearing::Clearing& result,
                            const nlohmann::ordered_json& summary, CheckedOutput& out) {
  const auto records = RecordWriter::make(
      format, {"line", "debtor", "creditor", "amount", "cancelled", "remaining"}, names);
  std::string& text = out.text();
  records->header(text);
  const bool every_positive_debt = format != OutputFormat::json;
  std::size_t position = 0;
  ledger.list_debts([&](const ledger::Debt& debt) {
    const ledger::amount cancelled = result.cancelled[position++];
    // True here means the debt is skipped. A debt of 300 with nothing cancelled is a row of 300, 0
    // and 300 in a sheet but is left out of json; a sheet leaves out zero and negative debts.
    if (every_positive_debt ? debt.sum <= 0 : cancelled == 0) return true;
    // A loaded ledger holds its debts in the file's order, one a line.
    records->number(text, static_cast<std::int64_t>(position));
    records->firm(text, debt.debtor);
    records->firm(text, debt.creditor);
    records->number(text, debt.sum);
    records->number(text, cancelled);
    records->number(text, debt.sum - cancelled);
    records->end(text);
    out.maybe_flush();  // a reader gone: the rest is dropped
    return true;
  });
  records->summary(text, summary);
}

nlohmann::ordered_json clearing_summary_record(const clearing::Clearing& result,
                                               const clearing::ClearingCheck& check,
                                               const clearing::NetInternalDebt& net,
                                               FileOutcome file, const Lowered& lowered) {
  // An ordered_json keeps the keys in the order written here, so moving a line changes the output.
  nlohmann::ordered_json summary = {
      {"debts_taking_part", result.debts_taking_part},
      {"left_out",
       {{"zero", result.left_out.zero},
        {"negative", result.left_out.negative},
        {"self", result.left_out.self}}},
      {"firms_taking_part", result.firms_taking_part},
      {"firms", check.firms},
      {"groups", result.components},
      {"largest_group_firms", result.largest_component_firms},
      {"largest_group_debts", result.largest_component_debts},
      {"total_debt", result.total_debt},
      {"total_cancelled", result.total_cancelled},
      {"cancelled_percent",
       static_cast<double>(clearing::share_hundredths(result.total_cancelled, result.total_debt)) /
           100},
      {"total_remaining", result.total_debt - result.total_cancelled},
      {"net_internal_debt_before", net.before},
      {"net_internal_debt_after", net.after},
      {"self_check_passed", check.passed(result)},
      {"file", file_outcome_text(file)},
  };
  // Without a posting `lowered` holds zeros, which would read as a posting that lowered nothing;
  // the keys are left out instead.
  if (file == FileOutcome::posted) {
    summary["debts_lowered"] = lowered.debts;
    summary["lowered_to_zero"] = lowered.to_zero;
  }
  return summary;
}

// A component this large takes the solver a second or more: its step is
// shown as it begins, however soon.
constexpr std::size_t kLongSolve = 200'000;

// The clearing's steps on the progress line.
clearing::ClearingWatch clearing_steps(ProgressLine& progress) {
  // Holds `progress` by reference, so the watch must not outlive it.
  return [&progress](const clearing::ClearingStep& step) {
    if (step.kind == clearing::ClearingStep::Kind::components) {
      progress.step("clear: finding the groups of firms that owe in a circle");
      return;
    }
    const std::string done = std::to_string(step.debts_solved) + " of " +
                             std::to_string(step.debts_to_solve) + " debts done";
    // The first call names the step; later ones just update the count, unless a long component
    // comes next. With 150,000 debts ahead the count changes quietly, with 250,000 the step is
    // shown at once.
    const bool long_ahead = step.next_debts >= kLongSolve;
    if (step.debts_solved == 0 || long_ahead)
      progress.step("clear: cancelling along the circles", done, long_ahead);
    else
      progress.count(done);
  };
}

// Loads the ledger, clears it, saves it when asked and writes the report.
void clear_ledger(const char* path, bool post, OutputFormat format, files::FileLayer& files,
                  LedgerWork& work, ProgressLine& progress) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  progress.step("clear: loading " + text::shown_file_name(path));
  // An optional, so that the reading display can be ended right after the load while `loaded`
  // stays in scope for the save.
  std::optional<ReadProgress> reading(std::in_place, files, progress,
                                      file_size(files.calls(), path));
  const files::LoadedFile loaded =
      ledger::load_fact_file(files, names, ledger, path, &work.error_line);
  reading.reset();
  const clearing::Clearing result = clearing::clear_debts(names, ledger, clearing_steps(progress));
  // Before the save, whose wait for another's has a line of its own, and the report.
  progress.erase();
  // Done whether or not a posting was asked for, and before any save, so a clearing that fails is
  // not written.
  const clearing::ClearingCheck check = clearing::check_clearing(names, ledger, result);
  FileOutcome file = FileOutcome::not_asked;
  if (!check.passed(result)) {
    file = FileOutcome::check_failed;
  } else if (post) {
    // With nothing cancelled there is no save at all, and the file is not rewritten with the same
    // debts.
    file = result.total_cancelled == 0 ? FileOutcome::nothing_to_cancel : FileOutcome::posted;
  }
  // The file before the report, so that a refused save prints no report
  // of cancellations that were not made.
  if (file == FileOutcome::posted) {
    // The outcome was set to posted in advance and is taken back if the clearing does not fit the
    // ledger; a save that throws skips the report altogether.
    work.saved = post_clearing(files, names, ledger, loaded, result, work.hold, work.waiting,
                               work.error_line);
    if (!work.saved) file = FileOutcome::check_failed;
  }
  CheckedOutput& out = work.out;
  const clearing::NetInternalDebt net = clearing::net_internal_debt(names, ledger, result);
  // Counted only for a real posting; the other outcomes do not use the numbers.
  const Lowered lowered = file == FileOutcome::posted ? lowered_debts(ledger, result) : Lowered{};
  if (format == OutputFormat::text) {
    clearing::write_changed_debts(names, ledger, result, text::utf8_from_cp866,
                                  [&out](std::string_view text) {
                                    out.text() += text;
                                    out.maybe_flush();  // a reader gone: the rest is dropped
                                  });
    out.text() += clearing::clearing_summary(result, check, net);
    out.text() += file_line(path, file, lowered);
  } else {
    write_clearing_records(format, names, ledger, result,
                           clearing_summary_record(result, check, net, file, lowered), out);
    // A sheet is rows alone: what became of the file goes to standard error.
    if (format != OutputFormat::json) work.notes = "zachet: " + file_line(path, file, lowered);
  }
  // The report has been filled in by now, also after a failed check, and its line on the file says
  // so. The failure is left in `work` for run_on_ledger to deal with.
  if (file != FileOutcome::check_failed) return;
  work.failure = "zachet: the clearing failed its self-check; nothing is written\n";
  work.failure_status = exit_status::kInternalError;
}

// The clock is not passed on in run(), so the default of run_clear_command applies.
class Clear final : public InvocationOf<ClearArguments> {
 public:
  explicit Clear(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    options.app().add_flag("--post", arguments_.post);
    format_.define(options);
  }

  std::string check(std::string_view) override { return format_.take(arguments_.format); }

  int run(BatchRun& where) const override {
    return run_clear_command(arguments_.ledger.c_str(), arguments_.post, where.files, where.out,
                             where.errors, arguments_.format);
  }

 private:
  FormatOption format_;
};

}  // namespace

int run_clear_command(const char* path, bool post, files::FileLayer& files, int out,
                      std::FILE* errors, OutputFormat format, MonotonicClock clock) {
  return run_on_ledger(files, out, errors, path, [&](LedgerWork& work) {
    // Made inside the callback, so the progress line is gone when clear_ledger ends, by an
    // exception too, before run_on_ledger goes on to its own work.
    ProgressLine progress(files.calls(), errors, clock);
    clear_ledger(path, post, format, files, work, progress);
  });
}

// The help spells out statuses 70 and 211 and error 2003 as plain text; nothing in the build ties
// them to the constants, so a change there has to be repeated here.
constexpr Command kClearCommand{
    "clear", "[-f FILE] [--post] [--format text|tsv|csv|json]",
    "cancel every cycle of debts at once, as much as possible",
    "Wherever debts run round a cycle (A owes B, B owes C, C owes A), the same\n"
    "amount can be cancelled on each of them and no firm's net position (what\n"
    "it is owed less what it owes) changes. This cancels along all cycles at\n"
    "once, the largest total the ledger allows. Only positive debts between\n"
    "two firms take part; the summary counts the zero, negative and self debts\n"
    "left out. Prints a header and one line per debt that changes, in ledger\n"
    "order, in UTF-8: its line of the ledger, debtor, creditor, the debt, the\n"
    "amount cancelled and what remains, separated by tabs; then the totals\n"
    "(the groups of firms that owe each other in a circle, where alone debts\n"
    "can be cancelled; the net internal debt, the sum of the firms' positive\n"
    "net positions, which no offset lowers), a self-check of every firm's net\n"
    "position, and a last line on the file. The same ledger gives the same\n"
    "output on every run. Without --post nothing is written.\n"
    "Exit status 70 if the self-check fails; nothing is written then.\n"
    "\n"
    "  --post     save the cancellations first: every debt keeps its line, one\n"
    "             cancelled in full stays with the amount 0; error 2003 (status\n"
    "             211), nothing written, if the file changed since it was read\n"
    "  --format tsv|csv  the sheet of set-offs: a header row, then every positive\n"
    "             debt with line, debtor, creditor, amount, cancelled and\n"
    "             remaining; the line on the file goes to standard error\n"
    "  --format json  one JSON object a line for each debt that changes, with\n"
    "             the same fields, then {\"summary\":{...}} with the totals, the\n"
    "             self-check and what became of the file\n",
    define_as<Clear>};

}  // namespace zachet::cli
