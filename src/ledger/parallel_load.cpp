#include "ledger/parallel_load.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/error_numbers.h"
#include "ledger/fact_file.h"
#include "ledger/new_names.h"

namespace zachet::ledger {

struct ParallelFactLoader::Part {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  bool last = false;       // the file ends with it: its last line may lack its end
  std::size_t worker = 0;  // whose names its debts' ids are
  DebtLedger ledger;
  NewNames new_names;  // those its worker met first in it
  Result<void> result;
  Result<void> merged;  // the merge's: its parse error, or memory running out
  // Its lines, plus one; after an error, the line of the error in it.
  std::size_t line_number = 1;
};

ParallelFactLoader::ParallelFactLoader(FirmNames& names, DebtLedger& ledger, std::size_t threads,
                                       std::size_t part_size, std::size_t worker_names)
    : names_(names), ledger_(ledger), most_worker_names_(worker_names), read_(part_size) {
  parts_ = std::make_unique<base::OrderedParts<Part>>(
      threads, [this](Part& part, std::size_t worker) { parse(part, worker); },
      // The digest takes the bytes in order, one part at a time, and the
      // merge the names and debts: on the reading thread they would be most
      // of what it does.
      [this](Part& part) {
        if (digest_ != nullptr) digest_->add(std::string_view(part.bytes.get(), part.size));
        // After a part that ends the load, nothing is merged.
        part.merged = merge_failed_ ? Result<void>{} : merge(part);
        if (!part.merged) merge_failed_ = true;
      });
  for (std::size_t w = 0; w < parts_->slots(); ++w)
    worker_names_.push_back(std::make_unique<FirmNames>());
  ids_.resize(worker_names_.size());
}

// The workers stop before the names they use go.
ParallelFactLoader::~ParallelFactLoader() {
  parts_.reset();
}

void ParallelFactLoader::parse(Part& part, std::size_t worker) {
  FirmNames& names = *worker_names_[worker];
  // Starting afresh costs only lookups: the merge then numbers the part's
  // names from 0 again, over the numbers its earlier parts were merged with.
  if (names.size() >= most_worker_names_) names.clear();
  part.worker = worker;
  part.new_names.begin(names);
  try {
    // The shortest fact line has 19 bytes: room that stays untouched costs nothing.
    part.ledger.reserve(part.size / 19 + 1);
    FactLoader loader(names, part.ledger);
    part.result = loader.feed(std::string_view(part.bytes.get(), part.size));
    if (part.result && part.last) part.result = loader.finish();
    part.line_number = loader.line_number();
    part.new_names.take(names);
  } catch (const std::bad_alloc&) {
    part.result = run_time_failure(errors::kLastingMemory);
    part.ledger.clear();  // its names may be missing: nothing of it is merged
  }
}

std::span<char> ParallelFactLoader::room() {
  return read_.room();
}

void ParallelFactLoader::hand_on(std::size_t size, bool last) {
  std::unique_ptr<Part> part = parts_->spare();
  // The room its names and debts took stays for the next ones.
  part->ledger.clear();
  part->result = {};
  part->line_number = 1;
  part->last = last;
  part->size = size;
  part->bytes = read_.cut(size);
  parts_->hand_on(std::move(part));
}

Result<void> ParallelFactLoader::took(std::size_t count) {
  if (ended_) return failed_;
  read_.add(count);
  if (read_.line_too_long()) {
    // The line after the last line end is already too long: the part with
    // it, cut one byte past the buffer, ends the load with its error.
    ended_ = true;
    hand_on(read_.lines_end() + kLineBufferSize + 1, false);
    read_.drop();
    failed_ = merge_parsed(true);
    return failed_;
  }
  if (read_.part_due()) hand_on(read_.lines_end(), false);
  failed_ = merge_parsed(false);
  if (!failed_) ended_ = true;
  return failed_;
}

Result<void> ParallelFactLoader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::span<char> to = room();
    const std::size_t count = std::min(to.size(), bytes.size());
    std::memcpy(to.data(), bytes.data(), count);
    bytes.remove_prefix(count);
    if (auto taken = took(count); !taken) return taken;
  }
  return {};
}

Result<void> ParallelFactLoader::finish() {
  if (ended_) return failed_;
  ended_ = true;
  if (!read_.held().empty()) hand_on(read_.held().size(), true);
  failed_ = merge_parsed(true);
  return failed_;
}

Result<void> ParallelFactLoader::fail(const RunTimeError& error) {
  if (ended_) return failed_;
  ended_ = true;
  // The lines read whole before the failure are loaded first, as a single
  // thread would have; the line it cut short is not.
  if (read_.lines_end() > 0) hand_on(read_.lines_end(), false);
  failed_ = merge_parsed(true);
  if (failed_) failed_ = Failure<RunTimeError>{error};
  return failed_;
}

Result<void> ParallelFactLoader::merge_parsed(bool all) {
  while (std::unique_ptr<Part> part = parts_->next(all)) {
    if (!part->merged) {
      parts_->stop();  // the parts after it are not needed
      return part->merged;
    }
    // Its bytes are digested: they hold the next part's.
    read_.give_back(std::move(part->bytes));
    parts_->give_back(std::move(part));
  }
  return {};
}

Result<void> ParallelFactLoader::merge(Part& part) {
  try {
    // The part's names new to its worker: those new to the file too get the
    // next numbers, in the order they first appear in it. Names its worker
    // met in its earlier parts have their numbers already.
    std::vector<FirmId>& ids = ids_[part.worker];
    part.new_names.merge_into(names_, ids);
    ledger_.append_renumbered(part.ledger, ids);
  } catch (const std::bad_alloc&) {
    return run_time_failure(errors::kLastingMemory);
  }
  if (!part.result) {
    error_line_ = next_line_ + part.line_number - 1;
    return part.result;
  }
  next_line_ += part.line_number - 1;
  return {};
}

}  // namespace zachet::ledger
