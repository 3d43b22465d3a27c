#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_layer.h"
#include "files/loaded_file.h"
#include "files/save_journal.h"
#include "files/sha256.h"
#include "ledger/journal_entry.h"
#include "ledger/journal_record.h"

namespace zachet::ledger {

// How many old versions of the ledger are kept, from ZACHET_JOURNAL_KEEP's
// value (null when unset): a whole number, else the default 100.
std::uint64_t kept_versions(const char* setting);

// Puts one save of a ledger on record: under the ledger's lock it appends
// the record (numbered after the last whole one) and syncs the journal,
// then gives the old ledger a second name in the kept folder
// ("db.txt.journal.d/N.before") and removes the versions past the setting.
// A change list longer than kChangesInRecord goes to "N.changes" there
// first. Any failure stops the save with 2001, before anything is published.
class LedgerJournal final : public files::SaveJournal {
 public:
  LedgerJournal(files::SystemCalls& calls, const SaveNote& note, files::FileDigest before,
                std::uint64_t keep);

  void before_rename(const files::FilePlace& place, const struct stat* replaced,
                     const std::string* acl, const files::FileDigest& written) override;

 private:
  files::SystemCalls& calls_;
  const SaveNote& note_;
  files::FileDigest before_;
  std::uint64_t keep_;
};

// A record as read back, and whether it was carried out: the next record's
// "before" (for the last, the ledger now) is its "after".
struct JournalReading {
  std::vector<JournalEntry> entries;  // in the journal's order
  std::size_t unreadable = 0;         // lines that are no record, a cut-off last line among them
};

// Reads the journal's text, given the ledger's digest now, its lines
// parsed on `threads` threads.
JournalReading read_journal(std::string_view text, const files::FileDigest& ledger_now,
                            std::size_t threads = 1);

// Reads the ledger's bytes, keeping what a save needs to find it unchanged
// and their digest; the bytes go to `bytes` when given. A ledger that is
// not there is placed, with an empty digest. Stops the run with 1027.
files::LoadedFile read_ledger_bytes(files::FileLayer& files, const char* path,
                                    std::string* bytes = nullptr);

// The journal of the ledger at `place`, whole; empty when there is none.
// Stops the run with 1027.
std::string journal_text(files::FileLayer& files, const files::FilePlace& place);

}  // namespace zachet::ledger
