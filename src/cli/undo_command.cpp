/*
 * Puts the ledger back to the bytes it held before one or more journal records. The digest of the
 * ledger as read now is matched backwards through the journal, record by record, which yields the
 * records to take back; the kept copy from before the oldest of them is checked against its digest
 * and then written by an atomic replace. That write is journalled as well, so an undo can itself
 * be undone. Each refusal comes before the replacement file is begun.
 */
#include "cli/undo_command.h"

#include <memory>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "base/stop_flags.h"
#include "cli/ledger_run.h"
#include "files/atomic_file.h"
#include "files/journal_file.h"
#include "files/sha256.h"
#include "ledger/ledger_journal.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// Stores the refusal without throwing, so the caller has to return at once.
void refuse(LedgerWork& work, const std::string& path, const std::string& why) {
  work.refusal = "zachet: " + text::shown_file_name(path) + ": " + why + "; nothing was undone\n";
  work.refusal_status = exit_status::kUndoRefused;
}

// The records to take back, newest first: from the last carried-out one
// down to number `down_to` (only the last without it), each of them
// having left the ledger as the next one found it. Empty, and `why` set,
// when that cannot be done.
std::vector<const ledger::JournalEntry*> records_to_take_back(const ledger::JournalReading& journal,
                                                              const files::FileDigest& now,
                                                              std::optional<std::uint64_t> down_to,
                                                              std::string& why) {
  std::vector<const ledger::JournalEntry*> taken;
  // The digest the ledger must have at this point of the walk back. With N 5 and records 5 and 6,
  // the ledger must match what 6 left, and what 6 found must match what 5 left; the result is 6,
  // 5.
  files::FileDigest state = now;
  for (std::size_t k = journal.entries.size(); k-- > 0;) {
    const ledger::JournalEntry& record = journal.entries[k];
    // Records below N are out of reach. Ending here without having taken N means that N is missing
    // or was not carried out.
    if (down_to && record.number < *down_to) break;
    if (!record.carried_out) continue;  // never took place: nothing to take back
    if (record.after != state) {
      why = taken.empty()
                ? std::string(
                      "it is not as the journal's last record left it: another "
                      "program has changed it since")
                : "another program changed it between record " + std::to_string(record.number) +
                      " and record " + std::to_string(taken.back()->number);
      return {};
    }
    taken.push_back(&record);
    // Stepping back: what this record found is what the one before it must have left.
    state = record.before;
    if (!down_to || record.number == *down_to) return taken;
  }
  if (journal.entries.empty()) {
    why = "its journal holds no record";
  } else if (down_to && (taken.empty() || taken.back()->number != *down_to)) {
    why = "record " + std::to_string(*down_to) + " is no carried-out record of its journal";
  } else {
    why = "it is not as the journal's last record left it: another program has changed it since";
  }
  return {};
}

void undo(const UndoArguments& command, files::FileLayer& files, LedgerWork& work) {
  // One reading serves throughout: its digest is matched with the journal, and `loaded` goes to
  // AtomicFile for the replace.
  const files::LoadedFile loaded = ledger::read_ledger_bytes(files, command.ledger.c_str());
  const ledger::JournalReading journal =
      ledger::read_journal(ledger::journal_text(files, loaded.place), loaded.digest);
  std::string why;
  const auto taken = records_to_take_back(journal, loaded.digest, command.down_to, why);
  if (taken.empty()) return refuse(work, command.ledger, why);
  // The list runs newest first, so its last record holds the state to restore. For 6, 5 the file
  // is 5.before, and the copy kept for 6 is not needed.
  const ledger::JournalEntry& oldest = *taken.back();
  const std::string number = std::to_string(oldest.number);
  // An empty digest means there was no ledger before the record, so no old bytes can exist.
  if (oldest.before.sha256.empty())
    return refuse(work, command.ledger,
                  "record " + number + " made the ledger; there is nothing before it to put back");
  // The old bytes, as the record says they were.
  std::optional<std::string> old;
  // A missing folder or an unreadable copy leaves `old` empty, and both end in the refusal below.
  if (auto kept = files::open_kept_folder(files.calls(), loaded.place, nullptr)) {
    auto read = files::read_whole_file(files.calls(), kept->get(), number + ".before");
    if (read) old = std::move(*read);
  }
  files::Sha256 digest;
  if (old) digest.add(*old);
  // Size and hash must both match the record, so a damaged or replaced copy is refused and not
  // written over the ledger.
  if (!old || files::FileDigest{digest.size(), digest.hex()} != oldest.before)
    return refuse(work, command.ledger,
                  "the bytes from before record " + number + " are no longer kept");
  // The new record lists the numbers taken back, newest first, such as 6, 5.
  ledger::SaveNote note{"undo", {{"records", nlohmann::ordered_json::array()}}, {}};
  for (const ledger::JournalEntry* record : taken)
    note.arguments["records"].push_back(record->number);
  // Engaged only once nothing is left to refuse, before the new file is begun.
  work.hold.emplace();
  files::AtomicFile file(files, loaded, call_sites::kSave, zachet::stop_if_requested,
                         &work.waiting);
  // The digest of the ledger as it was read goes in as the state before this write, which lets a
  // later undo link up with it.
  ledger::LedgerJournal record(files.calls(), note, loaded.digest,
                               ledger::kept_versions(std::getenv("ZACHET_JOURNAL_KEEP")));
  // The journal has to be attached before the commit, so that the replace and its record go
  // together.
  file.keep_journal(record);
  file.write(*old);
  file.commit();
  // Set last: an exception from the write or the commit leaves it unset, and no result text is
  // added.
  work.saved = true;
  work.out.text() +=
      text::shown_file_name(command.ledger) + ": as before record " + number +
      (taken.size() == 1 ? std::string()
                         : ", " + std::to_string(taken.size()) + " records taken back") +
      '\n';
}

class Undo final : public InvocationOf<UndoArguments> {
 public:
  explicit Undo(CommandOptions& options) {
    add_ledger_option(options, arguments_.ledger);
    number_ = options.app().add_option("N", typed_number_);
  }

  std::string check(std::string_view) override {
    // Without N down_to stays empty, and only the last carried-out record is taken back.
    if (number_->count() == 0) return {};
    std::int64_t number = 0;
    const char* const last = typed_number_.data() + typed_number_.size();
    // The whole text must be a number, and it must be at least 1 before the cast: a negative one
    // would become a huge unsigned number.
    if (base::read_decimal(typed_number_.c_str(), last, number) != last || number < 1)
      return "N must be a record's number, from 1";
    arguments_.down_to = static_cast<std::uint64_t>(number);
    return {};
  }

  int run(BatchRun& where) const override {
    return run_undo(arguments_, where.files, where.out, where.errors);
  }

 private:
  std::string typed_number_;
  CLI::Option* number_ = nullptr;
};

}  // namespace

int run_undo(const UndoArguments& command, files::FileLayer& files, int out, std::FILE* errors) {
  return run_on_ledger(files, out, errors, command.ledger,
                       [&](LedgerWork& work) { undo(command, files, work); });
}

// In the help's N.before, N is the oldest record taken back, the name undo() opens in the kept
// folder.
constexpr Command kUndoCommand{
    "undo", "[-f FILE] [N]", "take back the last write of the ledger, byte for byte",
    "Puts back the ledger exactly as it was before the journal's last record\n"
    "that was carried out (with N: before record N, taking back every\n"
    "carried-out record from the last down to N), from the old file the save\n"
    "kept beside the journal (FILE.journal.d/N.before), by the same atomic\n"
    "replace as a save. The undo is a record of its own: undo again, and what\n"
    "it took back is back. Refused, exit status 9 and nothing written, when\n"
    "the ledger is not as the last record left it (another program changed\n"
    "it), or when the old bytes are no longer kept (ZACHET_JOURNAL_KEEP, 100\n"
    "by default, says how many saves keep theirs). Prints what the ledger is\n"
    "now: \"db.txt: as before record N\".\n",
    define_as<Undo>};

}  // namespace zachet::cli
