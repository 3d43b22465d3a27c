#include "ledger/parallel_check.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "base/error_numbers.h"
#include "ledger/firm_matching.h"
#include "ledger/line_check.h"
#include "ledger/line_splitter.h"

namespace zachet::ledger {

struct ParallelLedgerCheck::Part {
  // A fact with its names by their numbers in its worker's names.
  struct PartFact {
    std::uint32_t debtor;
    std::uint32_t creditor;
    amount sum;
    std::size_t line;
    std::size_t creditor_column;
  };

  // A line's error, with where its line ends in the part: the check may stop there.
  struct PartError {
    LineError error;
    std::size_t end = 0;  // just past its line feed
    bool ended = false;   // it has one: the last line of the file may not
  };

  // A name new to its worker, where it first stands.
  struct NewName {
    std::size_t line;
    std::size_t column;
  };

  // The texts of names one after another, each with its hash.
  struct NameTexts {
    std::string bytes;
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> hashes;

    void add(std::string_view text, std::uint64_t hash) {
      bytes.append(text);
      ends.push_back(bytes.size());
      hashes.push_back(hash);
    }
    std::string_view operator[](std::size_t i) const {
      const std::size_t start = i == 0 ? 0 : ends[i - 1];
      return std::string_view(bytes).substr(start, ends[i] - start);
    }
    void clear() {
      bytes.clear();
      ends.clear();
      hashes.clear();
    }
  };

  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  bool last = false;   // the file ends with it: its last line may lack its end
  bool first = false;  // the file begins with it
  // Handed on after the check had stopped: its lines are only counted.
  bool skipped = false;
  bool out_of_memory = false;
  std::size_t worker = 0;  // whose names its facts' numbers are
  // Its lines, numbered from 1 within it, but for the unended last of the file.
  std::size_t lines = 0;
  std::vector<PartError> errors;
  std::vector<LineWarning> warnings;  // text after a fact
  std::vector<PartFact> facts;
  // The names its worker met first in it, in that order, numbered there
  // from first_new, with the hashes of the same names folded.
  std::uint32_t first_new = 0;
  std::vector<NewName> new_names;
  NameTexts texts;
  std::vector<std::uint64_t> folded_hashes;
  // Its lines numbered as the file's line 2 on, unless it begins the file:
  // a byte-order mark counts only on the file's first line.
  EncodingGuess encoding;

  // The merge's, for the calling thread: the errors to report, in order,
  // and whether the check stopped in the part (after `stop_at` its bytes
  // are not read) or had stopped before it (nothing of it was merged).
  std::vector<LineError> reported;
  bool reached_limit = false;
  std::size_t stop_at = 0;
  std::size_t last_line_read = 0;
  bool unmerged = false;
  std::exception_ptr failure;

  std::string_view view() const { return {bytes.get(), size}; }
  std::size_t guess_shift() const { return first ? 0 : 1; }
};

// What a worker keeps from part to part: its names, and its room to parse.
struct ParallelLedgerCheck::Worker {
  FirmNames names;
  LineCheck check;
  NameBatch<BatchedFact> batch;

  // Checks the part's lines into it, its names into `names`.
  void check_lines(Part& part, const std::atomic<bool>& guess_settled);
  // One line, numbered `number` in the part, its line end just before `end`.
  void take_line(Part& part, std::string_view line, std::size_t number, std::size_t end,
                 bool ended);
  // The batch's facts into the part, their names looked up together.
  void flush(Part& part);
  // A name's number in `names`; one new there is the part's new name too.
  std::uint32_t take_name(Part& part, std::string_view name, std::uint64_t hash, std::size_t line,
                          std::size_t column);
};

ParallelLedgerCheck::ParallelLedgerCheck(std::function<void(const LineError&)> on_error,
                                         std::size_t max_errors, std::size_t threads,
                                         CheckSplit split)
    : on_error_(std::move(on_error)),
      max_errors_(max_errors),
      split_(split),
      read_(split.part_size),
      encoding_(split.scored_bytes) {
  parts_ = std::make_unique<base::OrderedParts<Part>>(
      threads, [this](Part& part, std::size_t worker) { check_part(part, worker); },
      // The findings are merged off the reading thread, one part at a time.
      [this](Part& part) { merge_in_order(part); });
  for (std::size_t w = 0; w < parts_->slots(); ++w) workers_.push_back(std::make_unique<Worker>());
  ids_.resize(workers_.size());
}

// The workers stop before what they use goes.
ParallelLedgerCheck::~ParallelLedgerCheck() {
  parts_.reset();
}

void ParallelLedgerCheck::check_part(Part& part, std::size_t worker) {
  if (limit_seen_.load(std::memory_order_relaxed)) {
    part.skipped = true;
    return;
  }
  Worker& own = *workers_[worker];
  // Starting afresh costs only lookups: the merge then numbers the part's
  // names from 0 again, over the numbers its earlier parts were merged with.
  if (own.names.size() >= split_.worker_names) own.names.clear();
  part.worker = worker;
  part.first_new = static_cast<std::uint32_t>(own.names.size());
  part.encoding = EncodingGuess(split_.scored_bytes);
  try {
    own.check_lines(part, guess_settled_);
  } catch (const std::bad_alloc&) {
    own.batch.clear();
    part.out_of_memory = true;  // its names may be missing: nothing of it is merged
  }
}

void ParallelLedgerCheck::Worker::check_lines(Part& part, const std::atomic<bool>& guess_settled) {
  // The shortest fact line has 19 bytes: room that stays untouched costs nothing.
  part.facts.reserve(part.size / 19 + 1);
  LineSplitter lines;
  lines.start(part.view());
  const auto take = [&](std::string_view line, bool ended) {
    // Once the file's guess has scored its bytes, no later part's scores
    // are taken: its lines are only checked as UTF-8.
    if (guess_settled.load(std::memory_order_relaxed)) part.encoding.stop_scoring();
    take_line(part, line, lines.line_number(), part.size - lines.unread().size(), ended);
  };
  for (;;) {
    const LineSplitter::Piece piece = lines.next();
    if (piece.kind == LineSplitter::Kind::end_of_block) break;
    if (piece.kind == LineSplitter::Kind::too_long) {
      part.errors.push_back({{lines.line_number(), kLineBufferSize + 1, errors::kLineTooLong,
                              ErrorHint::line_too_long}});
    } else if (piece.kind == LineSplitter::Kind::passed_over) {
      part.errors.back().end = part.size - lines.unread().size();
      part.errors.back().ended = true;
    } else {
      take(piece.text, true);
    }
  }
  part.lines = lines.line_number() - 1;
  // The last line, without its end, lives in the splitter: it goes with the batch.
  if (part.last)
    if (const LineSplitter::Piece end = lines.finish(); end.kind == LineSplitter::Kind::line)
      take(end.text, false);
  flush(part);
}

void ParallelLedgerCheck::Worker::take_line(Part& part, std::string_view line, std::size_t number,
                                            std::size_t end, bool ended) {
  part.encoding.add_line(line, number + part.guess_shift());
  const CheckedLine checked = check.take(line, number, part.first && number == 1);
  if (checked.error) part.errors.push_back({*checked.error, end, ended});
  if (!checked.fact) return;
  if (checked.text_after_column != 0)
    part.warnings.push_back({number, checked.text_after_column, WarningKind::text_after_fact});
  const ParsedFact& parsed = check.fact();
  BatchedFact fact{parsed.debtor, parsed.creditor, parsed.sum, number, check.creditor_column()};
  if (!batch.fits(fact, line)) flush(part);
  if (batch.add(fact, line)) flush(part);
}

void ParallelLedgerCheck::Worker::flush(Part& part) {
  batch.prefetch(names);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const BatchedFact& fact = batch[i];
    const std::uint32_t debtor =
        take_name(part, fact.debtor, batch.debtor_hash(i), fact.line, CheckFindings::kDebtorColumn);
    const std::uint32_t creditor =
        take_name(part, fact.creditor, batch.creditor_hash(i), fact.line, fact.creditor_column);
    part.facts.push_back({debtor, creditor, fact.sum, fact.line, fact.creditor_column});
  }
  batch.clear();
}

std::uint32_t ParallelLedgerCheck::Worker::take_name(Part& part, std::string_view name,
                                                     std::uint64_t hash, std::size_t line,
                                                     std::size_t column) {
  const std::size_t before = names.size();
  const FirmId id = names.intern(name, hash);
  if (names.size() > before) {
    part.new_names.push_back({line, column});
    part.texts.add(name, hash);
    part.folded_hashes.push_back(folded_name_hash(name));
  }
  return id.index;
}

std::span<char> ParallelLedgerCheck::room() {
  return read_.room();
}

void ParallelLedgerCheck::hand_on(std::size_t size, bool last) {
  std::unique_ptr<Part> part = parts_->spare();
  // The room its findings took stays for the next ones.
  part->errors.clear();
  part->warnings.clear();
  part->facts.clear();
  part->new_names.clear();
  part->texts.clear();
  part->folded_hashes.clear();
  part->skipped = false;
  part->out_of_memory = false;
  part->reported.clear();
  part->reached_limit = false;
  part->unmerged = false;
  part->failure = nullptr;
  part->lines = 0;
  part->last = last;
  part->first = at_file_start_;
  at_file_start_ = false;
  part->size = size;
  part->bytes = read_.cut(size);
  parts_->hand_on(std::move(part));
}

void ParallelLedgerCheck::took(std::size_t count) {
  char* const fresh = read_.room().data();
  if (limit_reached_) return found_.count_unread({fresh, count});
  if (passing_over_) {
    // Nothing is held of a line too long: only its end is looked for.
    const void* found = std::memchr(fresh, '\n', count);
    if (found == nullptr) return;
    passing_over_ = false;
    ++next_line_;
    const std::size_t past = static_cast<std::size_t>(static_cast<const char*>(found) - fresh) + 1;
    if (at_limit()) {
      // The line too long brought the last error: the check stops at its end.
      limit_reached_ = true;
      limit_seen_.store(true, std::memory_order_relaxed);
      found_.stop_after(next_line_ - 1);
      return found_.count_unread({fresh + past, count - past});
    }
    count -= past;
    std::memmove(fresh, fresh + past, count);
  }
  read_.add(count);
  if (read_.line_too_long()) {
    // The line after the last line end is too long already: the lines
    // before it are checked first, so that its error comes in its place.
    if (read_.lines_end() > 0) hand_on(read_.lines_end(), false);
    merge_checked(true);
    if (limit_reached_) return;
    at_file_start_ = false;
    // As the loader counts: the line, its line feed included, must fit.
    report({next_line_, kLineBufferSize + 1, errors::kLineTooLong, ErrorHint::line_too_long});
    passing_over_ = true;
    read_.drop();
    return;
  }
  if (read_.part_due()) hand_on(read_.lines_end(), false);
  merge_checked(false);
}

void ParallelLedgerCheck::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::span<char> to = room();
    const std::size_t count = std::min(to.size(), bytes.size());
    std::memcpy(to.data(), bytes.data(), count);
    bytes.remove_prefix(count);
    took(count);
  }
}

void ParallelLedgerCheck::finish() {
  if (!limit_reached_ && !passing_over_ && !read_.held().empty())
    hand_on(read_.held().size(), true);
  merge_checked(true);
  found_.finish(encoding_, std::max<std::size_t>(parts_->workers(), 1));
}

void ParallelLedgerCheck::merge_checked(bool all) {
  // Once the check has stopped, the parts after it are counted in file
  // order, and then what waits to be handed on.
  while (std::unique_ptr<Part> part = parts_->next(all || limit_reached_)) {
    if (part->failure) {
      parts_->stop();
      std::rethrow_exception(part->failure);
    }
    if (limit_reached_ || part->unmerged) {
      found_.count_unread(part->view());
    } else {
      for (const LineError& error : part->reported) on_error_(error);
      if (part->reached_limit) {
        limit_reached_ = true;
        found_.stop_after(part->last_line_read);
        found_.count_unread(part->view().substr(part->stop_at));
      }
    }
    read_.give_back(std::move(part->bytes));
    parts_->give_back(std::move(part));
  }
  if (limit_reached_ && !read_.held().empty()) {
    found_.count_unread(read_.held());
    read_.drop();
  }
}

void ParallelLedgerCheck::report(const LineError& error) {
  found_.error(error);
  on_error_(error);
}

void ParallelLedgerCheck::merge_in_order(Part& part) {
  if (merge_ended_) {
    part.unmerged = true;
    return;
  }
  try {
    merge(part);
  } catch (...) {
    part.failure = std::current_exception();
  }
  merge_ended_ = part.reached_limit || part.failure != nullptr;
}

void ParallelLedgerCheck::merge(Part& part) {
  if (part.out_of_memory) throw std::bad_alloc();
  const std::size_t before = next_line_ - 1;
  // The errors in order, up to the line that brings the last: the check
  // stops at its end, and nothing after it in the part is taken.
  std::size_t last_line = 0;  // the part's, where it stops; 0: it goes on
  std::size_t stop_at = 0;
  for (const Part::PartError& found : part.errors) {
    LineError error = found.error;
    error.line += before;
    found_.error(error);
    part.reported.push_back(error);
    if (found.ended && at_limit()) {
      last_line = found.error.line;
      stop_at = found.end;
      break;
    }
  }
  const auto taken = [&](std::size_t line) { return last_line == 0 || line <= last_line; };
  // The part's names new to its worker: those new to the file too get the
  // next numbers, in the order they first appear in it. Names its worker
  // met in its earlier parts have their numbers already.
  std::vector<FirmId>& ids = ids_[part.worker];
  const std::size_t count = part.new_names.size();
  ids.resize(part.first_new + count);
  // The lookups of a batch overlap their waits for memory, as the loader's do.
  static constexpr std::size_t kBatch = 64;
  for (std::size_t first = 0; first < count && taken(part.new_names[first].line); first += kBatch) {
    const std::size_t n = std::min(kBatch, count - first);
    found_.prefetch(part.texts.hashes.data() + first, n);
    for (std::size_t i = first; i < first + n; ++i) {
      const Part::NewName& name = part.new_names[i];
      if (!taken(name.line)) break;
      ids[part.first_new + i] =
          found_.take_firm(part.texts[i], part.texts.hashes[i], before + name.line, name.column,
                           [&] { return part.folded_hashes[i]; });
    }
  }
  for (const Part::PartFact& fact : part.facts) {
    if (!taken(fact.line)) break;
    found_.take_debt(ids[fact.debtor], ids[fact.creditor], fact.sum, before + fact.line,
                     fact.creditor_column);
  }
  for (LineWarning warning : part.warnings) {
    if (!taken(warning.line)) break;
    warning.line += before;
    found_.warn(warning);
  }
  // Where the bound of bytes scored falls within the part, or where the
  // check stops in it, its lines are guessed again, as one thread guesses.
  if (last_line != 0 || !encoding_.add_after(part.encoding, before - part.guess_shift()))
    guess_again(part, last_line);
  if (encoding_.settled()) guess_settled_.store(true, std::memory_order_relaxed);
  if (last_line == 0) {
    next_line_ += part.lines;
    return;
  }
  part.reached_limit = true;
  limit_seen_.store(true, std::memory_order_relaxed);
  part.last_line_read = before + last_line;
  part.stop_at = stop_at;
}

void ParallelLedgerCheck::guess_again(const Part& part, std::size_t last_line) {
  const std::size_t before = next_line_ - 1;
  LineSplitter lines;
  lines.start(part.view());
  const auto take = [&](const LineSplitter::Piece& piece) {
    if (last_line != 0 && lines.line_number() > last_line) return false;
    if (piece.kind == LineSplitter::Kind::line)
      encoding_.add_line(piece.text, before + lines.line_number());
    return true;
  };
  for (;;) {
    const LineSplitter::Piece piece = lines.next();
    if (piece.kind == LineSplitter::Kind::end_of_block) break;
    if (!take(piece)) return;
  }
  if (part.last) (void)take(lines.finish());
}

}  // namespace zachet::ledger
