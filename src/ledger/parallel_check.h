#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/ordered_parts.h"
#include "ledger/check_findings.h"
#include "ledger/encoding_guess.h"
#include "ledger/firm_names.h"
#include "ledger/line_parts.h"
#include "ledger/parallel_load.h"

namespace zachet::ledger {

// How a check on several threads cuts the file, and the bound of its
// encoding guess (smaller in tests, so that they reach it).
struct CheckSplit {
  std::size_t part_size = kLoadPartSize;
  std::size_t worker_names = kMostWorkerNames;
  std::uint64_t scored_bytes = EncodingGuess::kScoredBytes;
};

// Checks a ledger file's bytes as LedgerCheck does, with the same errors in
// the same order, the same warnings, names and totals, but on `threads`
// threads. The calling thread reads the file block by block and cuts it at
// line ends into parts, as the parallel load does; a line longer than the
// line buffer is reported there and passed over, never held. Each worker
// checks a part's lines on its own: their errors, their text after a fact,
// their facts with the part's names, and the encoding guess of its lines;
// each name new to the worker has its folded form hashed there too. The
// calling thread takes the parts in file order: it reports their errors
// with the file's line numbers, interns the names a worker met first in
// them in the order they appear, and so numbers the firms and warns of
// similar names as one thread would; it adds each part's guess to the
// file's, or guesses again over its lines where the bound of bytes scored
// falls within them. The line that brings `max_errors` errors ends the
// check within its part: what comes after it is only counted.
class ParallelLedgerCheck {
 public:
  ParallelLedgerCheck(std::function<void(const LineError&)> on_error, std::size_t max_errors,
                      std::size_t threads, CheckSplit split = {});
  ~ParallelLedgerCheck();
  ParallelLedgerCheck(const ParallelLedgerCheck&) = delete;
  ParallelLedgerCheck& operator=(const ParallelLedgerCheck&) = delete;

  // Where the next bytes are to be read: at most kLoadReadBlock of them.
  std::span<char> room();
  // The `count` bytes just read into room().
  void took(std::size_t count);
  // The same for bytes from elsewhere: copies them through room().
  void feed(std::string_view bytes);
  // The end of the file: the last line may lack its line end.
  void finish();

  // Before the first byte: room for a file of about this many bytes.
  void reserve(std::size_t file_bytes) { found_.reserve(file_bytes); }

  // After finish(), as LedgerCheck's.
  const CheckFindings& findings() const { return found_; }
  // The threads that check (0: the calling thread does).
  std::size_t workers() const { return parts_->workers(); }

 private:
  struct Part;
  struct Worker;

  void check_part(Part& part, std::size_t worker);
  void hand_on(std::size_t size, bool last);
  // Takes back the parts merged at the front, in order, and reports their
  // errors; with `all`, waits for every part handed on.
  void merge_checked(bool all);
  // The pool's in-order step: the part's findings into the file's, unless
  // the check stopped before it.
  void merge_in_order(Part& part);
  void merge(Part& part);
  // The part's lines up to `last_line` (its own numbers; 0: all) guessed
  // again one by one, as on one thread.
  void guess_again(const Part& part, std::size_t last_line);
  void report(const LineError& error);
  bool at_limit() const { return max_errors_ != 0 && found_.errors() >= max_errors_; }

  std::function<void(const LineError&)> on_error_;
  std::size_t max_errors_;
  CheckSplit split_;

  // The calling thread's own.
  LineParts read_;
  bool at_file_start_ = true;  // the next part begins the file
  bool passing_over_ = false;  // the bytes read belong to a line too long
  // The merge's, one part at a time, while parts are handed on; the calling
  // thread's once every part is taken back.
  std::size_t next_line_ = 1;  // of the first line of the next part to merge
  // Each worker's names, by their number there: their numbers in the file.
  std::vector<std::vector<FirmId>> ids_;
  CheckFindings found_;
  EncodingGuess encoding_;
  bool merge_ended_ = false;    // at the limit, or memory ran out
  bool limit_reached_ = false;  // the rest is only counted
  // Set with limit_reached_: parts handed on are counted, not checked.
  std::atomic<bool> limit_seen_{false};
  // Set once the guess has scored its bytes: parts begun after it score none.
  std::atomic<bool> guess_settled_{false};

  std::vector<std::unique_ptr<Worker>> workers_;
  // Last: its workers stop before what they use goes.
  std::unique_ptr<base::OrderedParts<Part>> parts_;
};

}  // namespace zachet::ledger
