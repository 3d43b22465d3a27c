#include "ledger/fact_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "base/error_numbers.h"
#include "base/ordered_parts.h"
#include "base/stop.h"
#include "files/atomic_file.h"
#include "files/file_place.h"
#include "files/sha256.h"
#include "ledger/ledger_journal.h"

namespace zachet::ledger {

using zachet::call_sites::kLoad;
using zachet::call_sites::kSave;
using zachet::errors::kCannotOpen;
using zachet::errors::kLastingMemory;

Result<void> FactLoader::store(std::string_view debtor, amount sum, std::string_view creditor,
                               std::string_view tail) {
  try {
    const FirmId d = names_.intern(debtor);
    const FirmId c = names_.intern(creditor);
    ledger_.append_debt({d, sum, c}, tail);
  } catch (const std::bad_alloc&) {
    return run_time_failure(kLastingMemory);
  }
  return {};
}

Result<void> FactLoader::flush() {
  if (batch_.size() == 0) return {};  // as at the end of most blocks
  batch_.prefetch(names_);
  try {
    Debt facts[Batch::kSize];
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      facts[i] = {names_.intern(batch_[i].debtor, batch_.debtor_hash(i)), batch_[i].sum,
                  names_.intern(batch_[i].creditor, batch_.creditor_hash(i))};
    }
    for (std::size_t i = 0; i < batch_.size(); ++i) ledger_.append_debt(facts[i], batch_[i].tail);
  } catch (const std::bad_alloc&) {
    batch_.clear();
    return run_time_failure(kLastingMemory);
  }
  batch_.clear();
  return {};
}

Result<void> FactLoader::add_to_batch(std::string_view line, std::string_view tail) {
  const Pending fact{fact_.debtor, fact_.sum, fact_.creditor, tail};
  if (!batch_.fits(fact, line))
    if (auto flushed = flush(); !flushed) return flushed;
  if (batch_.add(fact, line)) return flush();
  return {};
}

inline Result<void> FactLoader::take_line(std::string_view line, bool lives_on) {
  if (auto parsed = parse_fact_line(line, fact_); !parsed) return parsed;
  // Carriage returns in it stay as they are: a file of CR-only line ends
  // is one line, and every byte of it is written back.
  const std::string_view tail = line.substr(fact_.length);
  if (lives_on) return add_to_batch(line, tail);
  if (auto flushed = flush(); !flushed) return flushed;
  return store(fact_.debtor, fact_.sum, fact_.creditor, tail);
}

Result<void> FactLoader::feed(std::string_view bytes) {
  lines_.start(bytes);
  for (;;) {
    const LineSplitter::Piece piece = lines_.next();
    if (piece.kind == LineSplitter::Kind::end_of_block) break;
    Result<void> taken = piece.kind == LineSplitter::Kind::line
                             ? take_line(piece.text, piece.lives_on)
                             : run_time_failure(errors::kLineTooLong);
    if (!taken) {
      (void)flush();  // the lines before the bad one stay loaded
      return taken;
    }
  }
  return flush();  // the views die with these bytes
}

Result<void> FactLoader::finish() {
  const LineSplitter::Piece last = lines_.finish();
  if (last.kind != LineSplitter::Kind::line) return {};
  return take_line(last.text, false);
}

Result<void> load_fact_bytes(std::string_view bytes, FirmNames& names, DebtLedger& ledger,
                             std::size_t threads, std::size_t part_size) {
  if (threads > 1) {
    ParallelFactLoader loader(names, ledger, threads, part_size);
    if (auto fed = loader.feed(bytes); !fed) return fed;
    return loader.finish();
  }
  FactLoader loader(names, ledger);
  if (auto fed = loader.feed(bytes); !fed) return fed;
  return loader.finish();
}

namespace {

// Writes fact lines, quoting each firm's name only once however often it
// stands in the ledger.
class FactLineWriter {
 public:
  explicit FactLineWriter(const FirmNames& names)
      : names_(names), start_(names.size(), kNotYet), end_(names.size()) {}

  // Appends the fact's line, `tail` behind its `)`; returns its length.
  std::size_t append(std::string& out, const Debt& fact, std::string_view tail) {
    // Quoting a name may grow the cache, so both are quoted before either is viewed.
    quote(fact.debtor);
    quote(fact.creditor);
    const std::size_t before = out.size();
    append_fact_line_quoted(out, quoted(fact.debtor), fact.sum, quoted(fact.creditor));
    if (!tail.empty()) out.insert(out.size() - kLineEnd.size(), tail);
    return out.size() - before;
  }

 private:
  static constexpr std::size_t kNotYet = ~std::size_t{0};
  static constexpr std::string_view kLineEnd = "\r\n";

  void quote(FirmId name) {
    if (start_[name.index] != kNotYet) return;
    start_[name.index] = quoted_.size();
    append_quoted_name(quoted_, names_.text(name));
    end_[name.index] = quoted_.size();
  }
  std::string_view quoted(FirmId name) const {
    return std::string_view(quoted_).substr(start_[name.index],
                                            end_[name.index] - start_[name.index]);
  }

  const FirmNames& names_;
  std::vector<std::size_t> start_;
  std::vector<std::size_t> end_;
  std::string quoted_;
};

}  // namespace

std::string fact_file_bytes(const FirmNames& names, const DebtLedger& ledger) {
  std::string out;
  FactLineWriter writer(names);
  ledger.list_debts_with_tails([&](const Debt& fact, std::string_view tail) {
    writer.append(out, fact, tail);
    return true;
  });
  return out;
}

namespace {

// Reads the file block by block into `loader` (a FactLoader, or a
// ParallelFactLoader through its room), and into the digest where given.
template <class Loader, class Room, class Fail>
Result<void> read_facts(files::FileLayer& files, const files::OpenFile& file, Loader& loader,
                        files::Sha256* digest, Room room, Fail fail) {
  for (;;) {
    // A read that fails, or that the user let go ("ignore"), ends the load:
    // nothing may be made up for the bytes that could not be read.
    const std::span<char> to = room();
    const files::IoResult<std::size_t> read = files.read(file, to.data(), to.size());
    if (!read) return fail(files::error_number(read));
    const std::size_t got = *read;
    if (digest != nullptr) digest->add(std::string_view(to.data(), got));
    if (got == 0) return loader.finish();
    if (auto fed = loader.took(to.data(), got); !fed) return fed;
  }
}

// The loader on one thread, fed through a block of its own.
class SerialFacts {
 public:
  SerialFacts(FirmNames& names, DebtLedger& ledger)
      : loader_(names, ledger), block_(new char[kLoadReadBlock]) {}
  std::span<char> room() { return {block_.get(), kLoadReadBlock}; }
  Result<void> took(const char* bytes, std::size_t count) {
    return loader_.feed(std::string_view(bytes, count));
  }
  Result<void> finish() { return loader_.finish(); }
  std::size_t line_number() const { return loader_.line_number(); }

 private:
  FactLoader loader_;
  std::unique_ptr<char[]> block_;
};

class ParallelFacts {
 public:
  // `digest`, where given, is taken on the workers.
  ParallelFacts(FirmNames& names, DebtLedger& ledger, std::size_t threads, files::Sha256* digest)
      : loader_(names, ledger, threads) {
    if (digest != nullptr) loader_.digest_into(*digest);
  }
  std::span<char> room() { return loader_.room(); }
  Result<void> took(const char*, std::size_t count) { return loader_.took(count); }
  Result<void> finish() { return loader_.finish(); }
  Result<void> fail(const RunTimeError& error) { return loader_.fail(error); }
  std::size_t line_number() const { return loader_.line_number(); }

 private:
  ParallelFactLoader loader_;
};

}  // namespace

files::LoadedFile load_fact_file(files::FileLayer& files, FirmNames& names, DebtLedger& ledger,
                                 const char* path, std::size_t* error_line, std::size_t threads,
                                 LoadDigest digest_taken) {
  files::IoResult<files::FilePlace> place = files::locate_file(files, path);
  if (!place) zachet::throw_run_time_error(kCannotOpen, kLoad, files::error_number(place));
  files::LoadedFile loaded{std::move(*place)};
  files::IoResult<files::OpenFile> opened = files.open_read(loaded.place);
  if (!opened) zachet::throw_run_time_error(kCannotOpen, kLoad, files::error_number(opened));
  const files::OpenFile& file = *opened;
  // Taken before the first byte is read: a change while reading shows at the save.
  struct stat& info = loaded.as_read;
  const bool readable_kind = files.calls().fstat(file.descriptor.get(), info) == 0 &&
                             !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode) &&
                             !S_ISSOCK(info.st_mode);
  // The shortest fact line has 19 bytes; what is reserved and not used is
  // never touched, so costs no memory.
  if (readable_kind && S_ISREG(info.st_mode)) {
    ledger.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) / 19, 1 << 24));
    // The names' bytes stand in the file (and a header for each, which a
    // star's names of a few bytes may outgrow a little).
    names.reserve_bytes(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), 1 << 28));
  }
  // Over the bytes as they are read: the journal's digest of the ledger before a save.
  std::optional<files::Sha256> digest;
  if (digest_taken == LoadDigest::taken) digest.emplace();
  // A folder says so; a FIFO or a socket has no errno of its own.
  Result<void> fed = run_time_failure(kCannotOpen, {}, S_ISDIR(info.st_mode) ? EISDIR : 0);
  std::size_t line = 0;
  // A file of a part or less gains nothing from more threads.
  const bool small = S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(kLoadPartSize);
  if (readable_kind && (threads <= 1 || small)) {
    SerialFacts loader(names, ledger);
    fed = read_facts(
        files, file, loader, digest ? &*digest : nullptr, [&] { return loader.room(); },
        [](int error) { return Result<void>(run_time_failure(kCannotOpen, {}, error)); });
    line = loader.line_number();
  } else if (readable_kind) {
    // The workers take the digest over too, part by part in order.
    ParallelFacts loader(names, ledger, threads, digest ? &*digest : nullptr);
    fed = read_facts(
        files, file, loader, nullptr, [&] { return loader.room(); },
        [&](int error) {
          return loader.fail(RunTimeError{kCannotOpen, std::nullopt, error});
        });
    line = loader.line_number();
  }
  if (fed) {
    if (digest) loaded.digest = {digest->size(), digest->hex()};
    return loaded;
  }
  const std::uint16_t error = fed.error().number;
  if (error == kLastingMemory) zachet::throw_run_time_error(error);
  if (error != kCannotOpen && error_line) *error_line = line;
  zachet::throw_run_time_error(error, kLoad, fed.error().system_error);
}

namespace {

constexpr std::size_t kNoArrival = ~std::size_t{0};

// Fewer debts are written on one thread sooner than threads start.
constexpr std::size_t kDebtsSavedOnThreads = std::size_t{1} << 16;

// A line that no load would take again: the save stops, the old file stays.
[[noreturn]] void refuse_line(std::size_t arrival, std::size_t* error_line) {
  if (error_line) *error_line = arrival + 1;
  zachet::throw_run_time_error(zachet::errors::kWriteFailed, kSave);
}

void write_ledger_on_one_thread(files::AtomicFile& file, const FirmNames& names,
                                const DebtLedger& ledger, std::size_t* error_line) {
  std::string buffer;
  static constexpr std::size_t kFlushAt = 1 << 16;
  buffer.reserve(kFlushAt + 512);
  FactLineWriter writer(names);
  ledger.list_debts_with_arrivals(
      [&](const Debt& fact, std::string_view tail, std::size_t arrival) {
        // Escapes, a longer amount or the CR of a line that ended in LF alone
        // can grow a line past what loading takes: such a ledger could never be
        // read again, so the old one stays.
        if (writer.append(buffer, fact, tail) > kLineBufferSize) refuse_line(arrival, error_line);
        if (buffer.size() >= kFlushAt) {
          file.write(buffer);
          buffer.clear();
        }
        return true;
      });
  file.write(buffer);
  file.commit();
}

// Debts by arrival, made into lines on a worker.
struct SavedChunk {
  std::size_t first = 0;  // arrivals
  std::size_t end = 0;
  std::string bytes;
  std::size_t too_long = kNoArrival;  // the arrival of a line no load would take
};

// The same for a ledger in arrival order, on `threads`: the workers make
// runs of debts into lines (each quoting names into a cache of its own),
// the digest takes them in order on a worker, and the calling thread writes
// them in order, so the file, its digest and a refused line are those of
// one thread.
void write_ledger_on_threads(files::AtomicFile& file, const FirmNames& names,
                             const DebtLedger& ledger, std::size_t threads,
                             std::size_t* error_line) {
  static constexpr std::size_t kChunkDebts = std::size_t{1} << 14;
  const std::span<const Debt> debts = ledger.debts_by_arrival();
  files::Sha256* const digest = file.digest();
  std::vector<std::unique_ptr<FactLineWriter>> writers(threads);
  base::OrderedParts<SavedChunk> chunks(
      threads,
      [&](SavedChunk& chunk, std::size_t worker) {
        if (!writers[worker]) writers[worker] = std::make_unique<FactLineWriter>(names);
        chunk.bytes.clear();
        chunk.too_long = kNoArrival;
        for (std::size_t a = chunk.first; a < chunk.end; ++a) {
          if (writers[worker]->append(chunk.bytes, debts[a], ledger.tail_of(a)) > kLineBufferSize) {
            chunk.too_long = a;
            return;
          }
        }
      },
      [&](SavedChunk& chunk) {
        if (digest != nullptr && chunk.too_long == kNoArrival) digest->add(chunk.bytes);
      });
  const auto write_made = [&](bool all) {
    while (std::unique_ptr<SavedChunk> chunk = chunks.next(all)) {
      if (chunk->too_long != kNoArrival) {
        chunks.stop();
        refuse_line(chunk->too_long, error_line);
      }
      file.write_digested(chunk->bytes);
      chunks.give_back(std::move(chunk));
    }
  };
  for (std::size_t first = 0; first < debts.size(); first += kChunkDebts) {
    std::unique_ptr<SavedChunk> chunk = chunks.spare();
    chunk->first = first;
    chunk->end = std::min(first + kChunkDebts, debts.size());
    chunks.hand_on(std::move(chunk));
    write_made(false);
  }
  write_made(true);
  file.commit();
}

void write_ledger(files::AtomicFile& file, const FirmNames& names, const DebtLedger& ledger,
                  std::size_t* error_line, std::size_t threads) {
  if (threads > 1 && ledger.size() >= kDebtsSavedOnThreads && ledger.in_arrival_order())
    return write_ledger_on_threads(file, names, ledger, threads, error_line);
  write_ledger_on_one_thread(file, names, ledger, error_line);
}

}  // namespace

void save_fact_file(files::FileLayer& files, const FirmNames& names, const DebtLedger& ledger,
                    const files::LoadedFile& loaded, const SaveNote& note,
                    const files::StopCheck& check_stop, files::LockWaitNotice* notice,
                    std::size_t* error_line, std::size_t threads) {
  files::AtomicFile file(files, loaded, kSave, check_stop, notice);
  LedgerJournal journal(files.calls(), note, loaded.digest,
                        kept_versions(std::getenv("ZACHET_JOURNAL_KEEP")));
  file.keep_journal(journal);
  write_ledger(file, names, ledger, error_line, threads);
}

void save_fact_file(files::FileLayer& files, const FirmNames& names, const DebtLedger& ledger,
                    const char* path, std::size_t* error_line) {
  files::AtomicFile file(files, path, kSave);
  write_ledger(file, names, ledger, error_line, 1);
}

}  // namespace zachet::ledger
