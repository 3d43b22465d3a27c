#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/ordered_parts.h"
#include "base/result.h"
#include "files/sha256.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "ledger/line_parts.h"

namespace zachet::ledger {

// About this many bytes of the file to a part: enough lines that a part's
// own names are few next to its facts, few enough that every core has some.
inline constexpr std::size_t kLoadPartSize = std::size_t{1} << 20;

// The most names a worker keeps from its earlier parts: past them it starts
// afresh, so that a ledger of names that never come again (a star) is not
// held twice.
inline constexpr std::size_t kMostWorkerNames = std::size_t{1} << 16;

// Loads a ledger file's bytes as FactLoader does, read block by block on the
// calling thread, but parses them on `threads` threads. The bytes are cut at
// line ends into parts of about `part_size` bytes, each parsed by a
// FactLoader of its own into debts of its own, whose names go into its
// worker's names. The calling thread takes the parts in file order: the
// names a part's worker met first in it go into the shared names in the
// order they first appear in it, so every firm keeps the number of its
// first appearance in the file, and its debts follow, renumbered. So the
// ledger is the one a single FactLoader makes, and so is the error: a
// part's error is taken only once every part before it has loaded, a read's
// only after every line read whole before it, and a line too long for the
// line buffer ends the reading as soon as it passes it. Where no thread can
// be started, the calling thread parses the parts itself.
class ParallelFactLoader {
 public:
  ParallelFactLoader(FirmNames& names, DebtLedger& ledger, std::size_t threads,
                     std::size_t part_size = kLoadPartSize,
                     std::size_t worker_names = kMostWorkerNames);
  ~ParallelFactLoader();
  ParallelFactLoader(const ParallelFactLoader&) = delete;
  ParallelFactLoader& operator=(const ParallelFactLoader&) = delete;

  // Every byte taken goes into `digest` too, in order, on the workers; set
  // before the first byte. `digest` must outlive the loader, and is whole
  // once finish() has loaded the file.
  void digest_into(files::Sha256& digest) { digest_ = &digest; }
  // Where the next bytes are to be read: at most kLoadReadBlock of them.
  std::span<char> room();
  // The `count` bytes just read into room(); fails with the error that
  // stops the load, once it is known to come first.
  Result<void> took(std::size_t count);
  // The same for bytes from elsewhere: copies them through room().
  Result<void> feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  Result<void> finish();
  // The next bytes could not be read: fails with the first error of the
  // lines before them, or else with `error`.
  Result<void> fail(const RunTimeError& error);
  // After an error, the number of the line it belongs to, from 1.
  std::size_t line_number() const { return error_line_; }
  // The threads that parse (0: the calling thread does).
  std::size_t workers() const { return parts_->workers(); }

 private:
  struct Part;

  void parse(Part& part, std::size_t worker);
  // Hands the first `size` bytes of the buffer on as a part; the rest
  // begins the next one.
  void hand_on(std::size_t size, bool last);
  // Takes back the parts merged at the front, in order; with `all`, waits
  // for every part handed on.
  Result<void> merge_parsed(bool all);
  // The pool's in-order step: the part's names and debts into the ledger.
  Result<void> merge(Part& part);

  FirmNames& names_;
  DebtLedger& ledger_;
  std::size_t most_worker_names_;

  // The calling thread's own: the bytes not yet handed on.
  LineParts read_;
  // The merge's, one part at a time: each worker's names, by their number
  // there, the numbers in the file of those its merged parts hold; and the
  // ledger and names given. The calling thread reads them once a part is
  // taken back.
  std::vector<std::vector<FirmId>> ids_;
  std::size_t next_line_ = 1;  // of the first line of the next part to merge
  std::size_t error_line_ = 0;
  bool merge_failed_ = false;
  Result<void> failed_;
  bool ended_ = false;  // nothing more is read
  files::Sha256* digest_ = nullptr;
  // Each worker's names, met in all its parts so far; a worker that meets a
  // name again needs no new number for it.
  std::vector<std::unique_ptr<FirmNames>> worker_names_;
  // Last: its workers stop before what they use goes.
  std::unique_ptr<base::OrderedParts<Part>> parts_;
};

}  // namespace zachet::ledger
