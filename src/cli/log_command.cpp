#include "cli/log_command.h"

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

std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string number_of(const Json& value) {
  return value.is_number() ? value.dump() : std::string("?");
}

std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string("?");
}

// What a record changed, in a few words.
std::string summary(const ledger::JournalRecord& record) {
  const Json& arguments = record.arguments;
  const std::size_t debts = record.change_count;
  if (record.command == "post" || record.command == "dialogue") {
    const Json none;
    auto field = [&](const char* key) -> const Json& {
      const auto found = arguments.find(key);
      return found == arguments.end() ? none : *found;
    };
    return "chain " + number_of(field("chain")) + " of " + text_of(field("debtor")) + ' ' +
           number_of(field("amount")) + ", sum " + number_of(field("sum")) + ": " +
           count_text(debts, "debt lowered", "debts lowered");
  }
  if (record.command == "clear") return count_text(debts, "debt lowered", "debts lowered");
  if (record.command == "import") {
    const auto sheet = arguments.find("sheet");
    return "from " + (sheet == arguments.end() ? std::string("?") : text_of(*sheet)) + ": " +
           count_text(debts, "debt changed", "debts changed");
  }
  if (record.command == "undo") {
    const auto undid = arguments.find("records");
    if (undid != arguments.end() && undid->is_array() && !undid->empty()) {
      const std::string first = number_of(undid->front());
      const std::string last = number_of(undid->back());
      return "took back " + (undid->size() == 1 ? first : first + " to " + last);
    }
  }
  return count_text(debts, "debt changed", "debts changed");
}

// Whether the record names the firm: in a change (its own list or its
// file's) or as the chain's debtor or one of its names.
bool names_firm(files::FileLayer& files, const files::FilePlace& place,
                const ledger::JournalRecord& record, const std::string& firm) {
  for (const Json& change : record.changes)
    if (ledger::change_names_firm(change, firm)) return true;
  if (const auto debtor = record.arguments.find("debtor");
      debtor != record.arguments.end() && debtor->is_string() && *debtor == firm)
    return true;
  if (const auto names = record.arguments.find("names");
      names != record.arguments.end() && names->is_array())
    for (const Json& name : *names)
      if (name.is_string() && name == firm) return true;
  if (record.changes_file.empty()) return false;
  // The file is in the kept folder, as the record names it.
  const std::string kept_prefix = files::kept_folder_name(place.name) + "/";
  if (!record.changes_file.starts_with(kept_prefix)) return false;
  auto kept = files::open_kept_folder(files.calls(), place, nullptr);
  if (!kept) return false;
  auto lines = files::read_whole_file(files.calls(), kept->get(),
                                      record.changes_file.substr(kept_prefix.size()));
  if (!lines || !*lines) return false;
  std::string_view rest = **lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (ledger::change_names_firm(Json::parse(line, nullptr, false), firm)) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

void append_text_line(std::string& out, const ledger::JournalEntry& entry) {
  const ledger::JournalRecord& record = entry.record;
  out += std::to_string(record.number);
  out += '\t';
  out += record.time;
  out += '\t';
  out += record.user;
  out += '\t';
  out += record.command;
  out += '\t';
  out += summary(record);
  if (!entry.carried_out) out += "\tnot carried out";
  out += '\n';
}

void append_json_line(std::string& out, const ledger::JournalEntry& entry) {
  Json line = Json::parse(ledger::record_line(entry.record));
  line["carried_out"] = entry.carried_out;
  out += line.dump(-1, ' ', false, Json::error_handler_t::replace);
  out += '\n';
}

void write_log(const LogArguments& command, files::FileLayer& files, LedgerWork& work) {
  const files::LoadedFile ledger = ledger::read_ledger_bytes(files, command.ledger.c_str());
  const ledger::JournalReading journal =
      ledger::read_journal(ledger::journal_text(files, ledger.place), ledger.digest);
  std::string& out = work.out.text();
  for (const ledger::JournalEntry& entry : journal.entries) {
    if (command.since && entry.record.time < *command.since) continue;
    if (command.firm && !names_firm(files, ledger.place, entry.record, *command.firm)) continue;
    if (command.json) {
      append_json_line(out, entry);
    } else {
      append_text_line(out, entry);
    }
    work.out.maybe_flush();
  }
}

// YYYY-MM-DD, perhaps with a time behind it as the records write it.
bool is_date(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[k] < '0' || text[k] > '9') return false;
  return text.size() == 10 || text[10] == 'T';
}

class Log final : public InvocationOf<LogArguments> {
 public:
  explicit Log(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    firm_ = options.completes(app.add_option("--firm", typed_firm_), {Completion::Kind::firms, {}});
    since_ = app.add_option("--since", typed_since_);
    format_ = options.completes(app.add_option("--format", typed_format_),
                                {Completion::Kind::words, {"text", "json"}});
  }

  std::string check(std::string_view) override {
    if (firm_->count() > 0) {
      if (!text::is_valid_utf8(typed_firm_)) return "--firm is not valid UTF-8";
      arguments_.firm = typed_firm_;
    }
    if (since_->count() > 0) {
      if (!is_date(typed_since_)) return "--since must be a date, YYYY-MM-DD";
      arguments_.since = typed_since_;
    }
    if (format_->count() > 0) {
      if (typed_format_ != "text" && typed_format_ != "json") return "--format must be text or json";
      arguments_.json = typed_format_ == "json";
    }
    return {};
  }

  int run(BatchRun& where) const override {
    return run_log(arguments_, where.files, where.out, where.errors);
  }

 private:
  std::string typed_firm_;
  std::string typed_since_;
  std::string typed_format_;
  CLI::Option* firm_ = nullptr;
  CLI::Option* since_ = nullptr;
  CLI::Option* format_ = nullptr;
};

}  // namespace

int run_log(const LogArguments& command, files::FileLayer& files, int out, std::FILE* errors) {
  return run_on_ledger(files, out, errors, command.ledger,
                       [&](LedgerWork& work) { write_log(command, files, work); });
}

constexpr Command kLogCommand{
    "log", "[-f FILE] [--firm NAME] [--since DATE] [--format text|json]",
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
    "  --format json  each record as the journal holds it, one JSON object a\n"
    "                 line, with \"carried_out\" true or false\n",
    define_as<Log>};

}  // namespace zachet::cli
