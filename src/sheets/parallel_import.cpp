#include "sheets/parallel_import.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "ledger/fact_line.h"

namespace zachet::sheets {

namespace {

// A row without its end held longer than this (a few fields each as long
// as any a line of db.txt could hold) is read on the calling thread, as it
// comes: an endless one takes no more memory.
constexpr std::size_t kMostHeldRow = std::size_t{8} * 3 * ledger::kLineBufferSize;

#if defined(__SSE2__)
// The quotes, LFs and CRs of the 64 bytes from `p`, one bit a byte each.
struct ByteMasks {
  std::uint64_t quotes = 0, line_feeds = 0, carriage_returns = 0;
};

ByteMasks byte_masks(const char* p) {
  ByteMasks masks;
  for (std::size_t k = 0; k < 4; ++k) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits = [&](char c) {
      return static_cast<std::uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c)))))
             << (16 * k);
    };
    masks.quotes |= bits('"');
    masks.line_feeds |= bits('\n');
    masks.carriage_returns |= bits('\r');
  }
  return masks;
}

// The bits set, in a few steps: without a popcount instruction in the
// baseline x86-64, std::popcount is a call into the runtime library.
std::size_t bits_set(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

// Bit i: the parity of the bits up to and including i.
std::uint64_t prefix_parity(std::uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}
#endif

// Where the row that starts at `from` ends, if it ends before `limit` (a
// row end, so that a CR there has its LF, if any, before it too); 0 if not.
std::size_t row_end_after(std::string_view bytes, std::size_t from, std::size_t limit) {
  bool quoted = false;
  for (std::size_t i = from; i < limit; ++i) {
    const char c = bytes[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      if (c == '\r' && i + 1 < limit && bytes[i + 1] == '\n') ++i;
      return i + 1;
    }
  }
  return 0;
}

}  // namespace

struct ParallelCsvImporter::Part {
  std::string bytes;  // whole rows, from the start of one
  std::size_t first_row = 1;
  bool last = false;       // the sheet ends with it: its last row may lack its end
  std::size_t worker = 0;  // whose names its debts' ids are
  CsvImport result;
  bool broken = false;  // it ends the reading
  ledger::NewNames new_names;
  std::exception_ptr failure;  // running out of memory, rethrown in order
};

ParallelCsvImporter::ParallelCsvImporter(Separator separator, bool plain_forms, std::size_t threads,
                                         std::size_t part_size, std::size_t worker_names)
    : separator_(separator),
      plain_forms_(plain_forms),
      part_size_(std::max<std::size_t>(part_size, 1)),
      most_worker_names_(worker_names),
      lead_(std::make_unique<CsvImporter>(separator, plain_forms)) {
  parts_ = std::make_unique<base::OrderedParts<Part>>(
      threads, [this](Part& part, std::size_t worker) { parse(part, worker); });
  for (std::size_t w = 0; w < parts_->slots(); ++w)
    worker_names_.push_back(std::make_unique<ledger::FirmNames>());
  ids_.resize(worker_names_.size());
}

// The workers stop before the names they use go.
ParallelCsvImporter::~ParallelCsvImporter() {
  parts_.reset();
}

void ParallelCsvImporter::row_ends_at(std::size_t end) {
  if (row_end_ == 0) first_row_end_ = end;
  row_end_ = end;
  rows_to_end_ = rows_;
}

void ParallelCsvImporter::scan() {
  // Blanks and the separator change nothing here: in a sheet read as far
  // as the last row end, a quote opens or closes a quoted field or is one
  // of a doubled pair, so a line end after an even number of them ends a row.
  const char* const bytes = held_.data();
  const std::size_t size = held_.size();
  std::size_t i = scanned_;
  // A CR ends a row; so does the LF of a CR LF, for the two.
  const auto after_carriage_return = [&] {
    if (!after_carriage_return_ || i == size) return;
    after_carriage_return_ = false;
    if (bytes[i] == '\n') ++i;
    row_ends_at(i);
  };
  after_carriage_return();
#if defined(__SSE2__)
  // Sixteen bytes at a time, four at once: a quote's bit flips the parity
  // of every bit after it, so the line ends outside quotes are those whose
  // bit the parity leaves clear.
  while (!after_carriage_return_ && size - i >= 64) {
    const ByteMasks masks = byte_masks(bytes + i);
    const std::uint64_t inside = prefix_parity(masks.quotes) ^ (in_quotes_ ? ~std::uint64_t{0} : 0);
    in_quotes_ = (inside >> 63) != 0;
    const std::uint64_t line_feeds = masks.line_feeds & ~inside;
    const std::uint64_t carriage_returns = masks.carriage_returns & ~inside;
    std::uint64_t ends = line_feeds | (carriage_returns & ~(line_feeds >> 1));
    const bool last_is_carriage_return = (carriage_returns >> 63) != 0;
    ends &= ~(std::uint64_t{1} << 63) | line_feeds;
    if (ends != 0) {
      rows_ += bits_set(ends);
      row_ends_at(i + 1 + static_cast<std::size_t>(std::countr_zero(ends)));
      row_ends_at(i + 64 - static_cast<std::size_t>(std::countl_zero(ends)));
    }
    i += 64;
    if (last_is_carriage_return) {
      ++rows_;
      after_carriage_return_ = true;
      after_carriage_return();
    }
  }
#endif
  while (!after_carriage_return_ && i < size) {
    const char c = bytes[i++];
    if (c == '"') {
      in_quotes_ = !in_quotes_;
    } else if (in_quotes_ || (c != '\n' && c != '\r')) {
      // A byte of a field.
    } else if (c == '\n' || i < size) {
      if (c == '\r' && bytes[i] == '\n') ++i;
      ++rows_;
      row_ends_at(i);
    } else {
      ++rows_;  // a CR last: where its row ends, the next byte says
      after_carriage_return_ = true;
    }
  }
  scanned_ = size;
}

void ParallelCsvImporter::drop(std::size_t size) {
  held_.erase(0, size);
  scanned_ -= size;
  if (size == row_end_) {
    next_row_ += rows_to_end_;
    rows_ -= rows_to_end_;
  } else {
    // Everything held, fed to the lead: it numbers the rows.
    rows_ = 0;
  }
  rows_to_end_ = 0;
  row_end_ = 0;
}

void ParallelCsvImporter::lead() {
  // Row by row up to the header: the rows after it are parsed in parts,
  // not here. The first row held may end one the lead has begun.
  std::size_t read = 0;
  while (read < row_end_ && lead_->reading()) {
    std::size_t end = read == 0 ? first_row_end_ : row_end_after(held_, read, row_end_);
    if (end == 0) end = row_end_;
    lead_->feed(std::string_view(held_).substr(read, end - read));
    read = end;
    if (lead_->columns()) break;
  }
  // Handed on only from a row end the lead has read: a row it has begun
  // (it parses a sheet's first bytes only once it holds three) stays its own.
  if (read > 0 && lead_->reading() && lead_->columns()) {
    columns_ = lead_->columns();
    next_row_ = lead_->row();
    result_ = lead_->finish(false);
    lead_.reset();
    // The rows held after those read begin afresh: they are scanned again.
    held_.erase(0, read);
    scanned_ = 0;
    in_quotes_ = after_carriage_return_ = false;
    row_end_ = rows_ = rows_to_end_ = 0;
    scan();
    return;
  }
  // No header yet, or its row goes on: the rest is read here too.
  if (lead_->reading()) lead_->feed(std::string_view(held_).substr(read));
  drop(held_.size());
  if (!lead_->reading()) ended_ = true;
}

void ParallelCsvImporter::feed(std::string_view bytes) {
  if (ended_) return;
  if (tail_) {
    tail_->feed(bytes);
    if (!tail_->reading()) ended_ = true;
    return merge_parsed(false);
  }
  held_.append(bytes);
  scan();
  if (lead_) {
    lead();
    if (lead_) return;
  }
  if (row_end_ > 0 && held_.size() >= part_size_) {
    hand_on(row_end_, false);
  } else if (held_.size() - row_end_ > kMostHeldRow) {
    if (row_end_ > 0) hand_on(row_end_, false);
    tail_ =
        std::make_unique<CsvImporter>(separator_, plain_forms_, *columns_, next_row_, tail_names_);
    tail_new_names_.begin(tail_names_);
    tail_->feed(held_);
    held_ = std::string();
    scanned_ = 0;
    if (!tail_->reading()) ended_ = true;
  }
  merge_parsed(false);
}

void ParallelCsvImporter::hand_on(std::size_t size, bool last) {
  std::unique_ptr<Part> part = parts_->spare();
  part->first_row = next_row_;
  part->last = last;
  part->broken = false;
  part->failure = nullptr;
  // The part takes the bytes held; the rest goes into the room its last bytes took.
  part->bytes.assign(held_, size);
  part->bytes.swap(held_);
  part->bytes.resize(size);
  scanned_ -= size;
  if (size == row_end_) {
    next_row_ += rows_to_end_;
    rows_ -= rows_to_end_;
  }
  rows_to_end_ = 0;
  row_end_ = 0;
  parts_->hand_on(std::move(part));
}

void ParallelCsvImporter::parse(Part& part, std::size_t worker) {
  ledger::FirmNames& names = *worker_names_[worker];
  // Starting afresh costs only lookups: the merge numbers the part's names
  // from 0 again.
  if (names.size() >= most_worker_names_) names.clear();
  part.worker = worker;
  part.new_names.begin(names);
  try {
    CsvImporter importer(separator_, plain_forms_, *columns_, part.first_row, names);
    importer.feed(part.bytes);
    part.broken = !importer.reading();
    part.result = importer.finish(part.last);
    part.new_names.take(names);
  } catch (...) {
    part.failure = std::current_exception();
  }
}

void ParallelCsvImporter::merge_parsed(bool all) {
  while (!stopped_) {
    std::unique_ptr<Part> part = parts_->next(all);
    if (!part) return;
    merge(*part);
    parts_->give_back(std::move(part));
  }
}

void ParallelCsvImporter::merge(Part& part) {
  if (part.failure) {
    stopped_ = ended_ = true;
    parts_->stop();
    std::rethrow_exception(part.failure);
  }
  merge(part.result, part.new_names, ids_[part.worker]);
  if (part.broken) {
    stopped_ = ended_ = true;
    parts_->stop();  // the parts after it are not used
  }
}

void ParallelCsvImporter::merge(CsvImport& part, const ledger::NewNames& new_names,
                                std::vector<ledger::FirmId>& ids) {
  if (result_.problem_count == 0 && part.problem_count == 0) {
    new_names.merge_into(result_.names, ids);
    result_.ledger.append_renumbered(part.ledger, ids);
  } else if (result_.problem_count == 0) {
    // No debt will be kept: let their memory go.
    result_.names = ledger::FirmNames();
    result_.ledger = ledger::DebtLedger();
  }
  for (CsvProblem& problem : part.problems) {
    if (result_.problems.size() == kProblemsKept) break;
    result_.problems.push_back(std::move(problem));
  }
  result_.problem_count += part.problem_count;
  result_.replacements.insert(result_.replacements.end(),
                              std::make_move_iterator(part.replacements.begin()),
                              std::make_move_iterator(part.replacements.end()));
  part = CsvImport();
}

CsvImport ParallelCsvImporter::finish() {
  // A sheet whose header row ends it, or never ends, was read whole by the lead.
  if (lead_) return lead_->finish(true);
  if (!ended_ && !tail_ && !held_.empty()) hand_on(held_.size(), true);
  ended_ = true;
  merge_parsed(true);
  if (!stopped_ && tail_) {
    CsvImport rest = tail_->finish(true);
    tail_new_names_.take(tail_names_);
    merge(rest, tail_new_names_, tail_ids_);
  }
  return std::move(result_);
}

}  // namespace zachet::sheets
