#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "files/file_layer.h"
#include "files/folder_lock.h"
#include "files/loaded_file.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_line.h"
#include "ledger/firm_names.h"
#include "ledger/journal_record.h"
#include "ledger/line_splitter.h"
#include "ledger/parallel_load.h"

namespace zachet::ledger {

inline constexpr const char* kFactFileName = "db.txt";

// Appends the facts of the ledger file's bytes to the ledger, fed block by
// block; a line longer than the line buffer is refused. What a line holds
// behind its fact's `)` is ignored, but kept with the debt as it stands.
class FactLoader {
 public:
  FactLoader(FirmNames& names, DebtLedger& ledger) : names_(names), ledger_(ledger) {}

  // Fails with the error that stops the load.
  Result<void> feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  Result<void> finish();
  // The number of the line being read, from 1: after an error, the line it
  // belongs to (for a line error).
  std::size_t line_number() const { return lines_.line_number(); }

 private:
  // `lives_on`: `line` lives as long as the bytes being fed. Inlined into
  // the feed's loop, which runs once a line.
  [[gnu::always_inline]] Result<void> take_line(std::string_view line, bool lives_on);
  Result<void> store(std::string_view debtor, amount sum, std::string_view creditor,
                     std::string_view tail);
  // Stores the facts waiting in the batch, in order.
  Result<void> flush();
  // Adds the fact just parsed from `line` to the batch.
  Result<void> add_to_batch(std::string_view line, std::string_view tail);

  FirmNames& names_;
  DebtLedger& ledger_;
  LineSplitter lines_;
  ParsedFact fact_;
  // Facts whose names are views into the bytes being fed, so their names
  // can be looked up together.
  struct Pending {
    std::string_view debtor;
    amount sum;
    std::string_view creditor;
    std::string_view tail;
  };
  using Batch = NameBatch<Pending>;
  Batch batch_;
};

// Loads the whole text (for tests and fuzzing), or fails with the error;
// on more than one thread in parts of `part_size` bytes (ledger/parallel_load.h).
Result<void> load_fact_bytes(std::string_view bytes, FirmNames& names, DebtLedger& ledger,
                             std::size_t threads = 1, std::size_t part_size = kLoadPartSize);

// The ledger as the file holds it: every fact in ledger order, each with
// what its line held behind the fact, CR LF each.
std::string fact_file_bytes(const FirmNames& names, const DebtLedger& ledger);

// Whether a load takes the SHA-256 of the file that a save puts in the
// journal: a command that never saves what it loaded skips it.
enum class LoadDigest { taken, skipped };

// Loads "db.txt" into the ledger; every problem stops the run with its error.
// Returns what a save needs to find it unchanged (with `digest` skipped, its
// digest is empty: no save may follow). A line's error (a bad line, one too
// long) first sets `error_line`, when given, to the number of that line. The
// file is read on the calling thread and parsed on `threads` (the search's
// count), with the same ledger and error as on one.
files::LoadedFile load_fact_file(files::FileLayer& files, FirmNames& names, DebtLedger& ledger,
                                 const char* path = kFactFileName,
                                 std::size_t* error_line = nullptr, std::size_t threads = 1,
                                 LoadDigest digest = LoadDigest::taken);

// Replaces the file that was loaded with the ledger, unless another program
// has changed it since (2003, nothing written); a file that is gone is made
// anew. A failure at any point leaves the old file as it was; every problem
// stops the run with its error. A line that would not fit the line buffer
// of loading is refused (2001), and first sets `error_line`, when given, to
// the number of the debt's line as the ledger was read or made (a posting
// moves debts to the front, but not in the file that stays). `check_stop`
// runs while another save of the file holds its lock, and `notice` says so
// when the wait is long. Every such save is put on record in the ledger's
// journal (ledger/ledger_journal.h) with what `note` says of it, before it
// publishes; when the record cannot be written, neither is the ledger (2001).
// A large ledger in arrival order is made into lines on `threads`, and
// written as on one.
void save_fact_file(files::FileLayer& files, const FirmNames& names, const DebtLedger& ledger,
                    const files::LoadedFile& loaded, const SaveNote& note,
                    const files::StopCheck& check_stop, files::LockWaitNotice* notice = nullptr,
                    std::size_t* error_line = nullptr, std::size_t threads = 1);

// The same for a ledger that was not read from `path`: replaces whatever
// is there.
void save_fact_file(files::FileLayer& files, const FirmNames& names, const DebtLedger& ledger,
                    const char* path = kFactFileName, std::size_t* error_line = nullptr);

}  // namespace zachet::ledger
