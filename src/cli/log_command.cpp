/*
 * Prints the journal that belongs to a ledger, record by record, filtered by date and firm. Log's
 * check() copies the typed options into LogArguments, and run() passes them through run_log and
 * run_on_ledger to write_log. There the ledger's bytes are read first, because their place leads
 * to the journal's text and their digest is needed to read it. An entry that passes the filters
 * goes to append_record for tsv and csv, to append_json_line for json, or to append_text_line for
 * text.
 */
#include "cli/log_command.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cli/ledger_run.h"
#include "files/journal_file.h"
#include "ledger/ledger_journal.h"
#include "text/utf8.h"

namespace zachet::cli {

namespace {

using Json = nlohmann::ordered_json;

// Whether the record names the firm: in a change (its own list or its
// file's) or as the chain's debtor or one of its names.
bool names_firm(files::FileLayer& files, const files::FilePlace& place,
                const ledger::JournalEntry& record, const std::string& firm) {
  // The names in the record itself are tried first, as that needs no file access.
  for (const std::string& name : record.firms)
    if (name == firm) return true;
  if (record.changes_file.empty()) return false;
  // The file is in the kept folder, as the record names it.
  const std::string kept_prefix = files::kept_folder_name(place.name) + "/";
  // Only a name that begins with this ledger's own kept folder is opened; the rest of it, after
  // the slash, is the file's name in that folder.
  if (!record.changes_file.starts_with(kept_prefix)) return false;
  // A kept folder that does not open, or a file that yields no text, means no match; the log goes
  // on with the next record.
  auto kept = files::open_kept_folder(files.calls(), place, nullptr);
  if (!kept) return false;
  auto lines = files::read_whole_file(files.calls(), kept->get(),
                                      record.changes_file.substr(kept_prefix.size()));
  if (!lines || !*lines) return false;
  std::string_view rest = **lines;
  // The last line may lack its line feed: `end` is then npos, substr takes all that is left, and
  // the loop breaks after testing it. A file that ends in a line feed stops at the loop's
  // condition instead.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // With its last argument false, parse returns a discarded value for a malformed line instead
    // of throwing, so one bad line does not end the search.
    if (ledger::change_names_firm(Json::parse(line, nullptr, false), firm)) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

void append_text_line(std::string& out, const ledger::JournalEntry& entry) {
  const ledger::JournalEntry& record = entry;
  out += std::to_string(record.number);
  out += '\t';
  out += record.time;
  out += '\t';
  out += record.user;
  out += '\t';
  out += record.command;
  out += '\t';
  out += record.summary;
  // This sixth field appears only when the write was not carried out, while append_record fills it
  // in each row to match its header.
  if (!entry.carried_out) out += "\tnot carried out";
  out += '\n';
}

// The order of these calls must match the field names that write_log gives to RecordWriter::make.
void append_record(std::string& out, RecordWriter& records, const ledger::JournalEntry& entry) {
  records.number(out, static_cast<std::int64_t>(entry.number));
  records.text(out, entry.time);
  records.text(out, entry.user);
  records.text(out, entry.command);
  records.text(out, entry.summary);
  records.text(out, entry.carried_out ? "true" : "false");
  records.end(out);
}

// The record as the journal holds it, "carried_out" added at its end.
void append_json_line(std::string& out, const ledger::JournalEntry& entry) {
  const std::string_view line = entry.line;
  // Cuts at the last brace, which closes the record's object even when others are nested in it:
  // {"number":7} becomes {"number":7,"carried_out":true}. The rest of the record keeps its exact
  // text.
  out += line.substr(0, line.rfind('}'));
  out += entry.carried_out ? ",\"carried_out\":true}\n" : ",\"carried_out\":false}\n";
}

void write_log(const LogArguments& command, files::FileLayer& files, std::size_t threads,
               LedgerWork& work) {
  const files::LoadedFile ledger = ledger::read_ledger_bytes(files, command.ledger.c_str());
  const std::string text = ledger::journal_text(files, ledger.place);
  const ledger::JournalReading journal = ledger::read_journal(text, ledger.digest, threads);
  std::string& out = work.out.text();
  // RecordWriter::make asks for firm names, but append_record writes only numbers and texts, so an
  // empty set will do. It is declared before `records` so that it outlives the writer.
  const ledger::FirmNames no_firms;
  std::unique_ptr<RecordWriter> records;
  if (command.format == OutputFormat::tsv || command.format == OutputFormat::csv) {
    records = RecordWriter::make(
        command.format, {"number", "time", "user", "command", "summary", "carried_out"}, no_firms);
    records->header(out);
  }
  for (const ledger::JournalEntry& entry : journal.entries) {
    // Compared as text, which orders dates correctly because year, month and day have fixed
    // widths. With --since 2024-03-05, "2024-03-04T23:59" is smaller and skipped, while
    // "2024-03-05T00:00" is longer than the date it begins with, so it is greater and kept.
    if (command.since && entry.time < *command.since) continue;
    // Tested after the date, since it may have to read and parse a file for the entry.
    if (command.firm && !names_firm(files, ledger.place, entry, *command.firm)) continue;
    if (records) {
      append_record(out, *records, entry);
    } else if (command.format == OutputFormat::json) {
      append_json_line(out, entry);
    } else {
      append_text_line(out, entry);
    }
    work.out.maybe_flush();
  }
}

// YYYY-MM-DD, perhaps with a time behind it as the records write it.
bool is_date(std::string_view text) {
  // The length is tested first, so the positions read here and in the loop exist.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t k : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U})
    if (text[k] < '0' || text[k] > '9') return false;
  // text[10] is reached only when the text is longer than 10; what follows the T is not looked at.
  return text.size() == 10 || text[10] == 'T';
}

// The options fill the typed strings, and check() copies over only those that were given. One not
// given leaves its argument without a value, and write_log then skips that filter.
class Log final : public InvocationOf<LogArguments> {
 public:
  explicit Log(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    firm_ = options.completes(app.add_option("--firm", typed_firm_), {Completion::Kind::firms, {}});
    since_ = app.add_option("--since", typed_since_);
    format_.define(options);
  }

  std::string check(std::string_view) override {
    if (firm_->count() > 0) {
      // names_firm compares the name with the journal's without converting it, so it has to be
      // UTF-8 already.
      if (!text::is_valid_utf8(typed_firm_)) return "--firm is not valid UTF-8";
      arguments_.firm = typed_firm_;
    }
    if (since_->count() > 0) {
      if (!is_date(typed_since_)) return "--since must be a date, YYYY-MM-DD";
      arguments_.since = typed_since_;
    }
    return format_.take(arguments_.format);
  }

  int run(BatchRun& where) const override {
    return run_log(arguments_, where.files, where.out, where.errors, where.threads);
  }

 private:
  std::string typed_firm_;
  std::string typed_since_;
  CLI::Option* firm_ = nullptr;
  CLI::Option* since_ = nullptr;
  FormatOption format_;
};

}  // namespace

int run_log(const LogArguments& command, files::FileLayer& files, int out, std::FILE* errors,
            std::size_t threads) {
  // The thread count serves read_journal alone; filtering and writing go entry by entry in a plain
  // loop, which keeps the journal's order.
  return run_on_ledger(files, out, errors, command.ledger,
                       [&](LedgerWork& work) { write_log(command, files, threads, work); });
}

// The synopsis and help are not built from the options, so they must be kept in step with those
// Log defines and with the fields write_log names.
constexpr Command kLogCommand{
    "log", "[-f FILE] [--firm NAME] [--since DATE] [--format text|tsv|csv|json]",
    "print the journal: every write of the ledger on record",
    "Every command that writes the ledger (the dialogue's posting, post,\n"
    "import, clear --post, undo) first appends a record to the journal beside\n"
    "it, FILE.journal. This prints one line per record, oldest first, its\n"
    "fields separated by tabs: the number, the local time, the user, the\n"
    "command and what it changed; \"not carried out\" at the end of a record\n"
    "whose write never took place (the program was stopped between the record\n"
    "and the rename) or was followed by another program's change. Lines of\n"
    "the journal that are no record (a last line cut off) are passed over.\n"
    "The ledger is never written.\n"
    "\n"
    "  --firm NAME    only the records whose changes or chain name the firm\n"
    "  --since DATE   only the records of that day (YYYY-MM-DD) or later\n"
    "  --format tsv   a header row, then the fields as above, and carried_out\n"
    "                 true or false: number, time, user, command, summary,\n"
    "                 carried_out\n"
    "  --format csv   the same fields, quoted, as export writes a sheet\n"
    "  --format json  each record as the journal holds it, one JSON object a\n"
    "                 line, with \"carried_out\" true or false\n",
    define_as<Log>};

}  // namespace zachet::cli
