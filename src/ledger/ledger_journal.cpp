/*
 * Puts a save on record in the ledger's journal, reads the journal back, and reads the ledger
 * itself together with its digest. before_rename() runs before the new file takes the old one's
 * place, so a record may describe a save that never came about. read_journal() finds those out by
 * the chain of digests: a record's `after` has to equal the next record's `before`, or the digest
 * of the ledger as it is now. Failures of files are thrown as run-time errors, with the system's
 * error number where there is one.
 */
#include "ledger/ledger_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "files/journal_file.h"

namespace zachet::ledger {

namespace {

using zachet::call_sites::kSave;
using zachet::errors::kCannotOpen;
using zachet::errors::kWriteFailed;

constexpr std::uint64_t kDefaultKept = 100;

[[noreturn]] void journal_failed(int system_error = 0) {
  zachet::throw_run_time_error(kWriteFailed, kSave, system_error);
}

// Unwraps a result or throws, so the steps of a save can be written one after another. A result
// without a value only has its error tested.
template <class T>
T written_or_fail(files::IoResult<T> result) {
  if (!result) journal_failed(files::error_number(result));
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Now, local, as 2026-03-14T09:26:53+03:00.
std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[40] = {};
  // The size passed is one less than the buffer's, which leaves room for the colon put in below.
  std::size_t length = std::strftime(text, sizeof text - 1, "%Y-%m-%dT%H:%M:%S%z", &parts);
  // +0300 becomes +03:00.
  if (length >= 5) {
    // For the 24 characters ending in +0300, the last two digits move from 22 and 23 to 23 and 24,
    // the colon goes to 22, and the length becomes 25. The last digit must move first, or it would
    // be overwritten.
    text[length + 1] = '\0';
    text[length] = text[length - 1];
    text[length - 1] = text[length - 2];
    text[length - 2] = ':';
    ++length;
  }
  return {text, length};
}

// The login name, or the effective user's where there is no login.
std::string user_name() {
  char login[256];
  if (getlogin_r(login, sizeof login) == 0 && login[0] != '\0') return login;
  passwd entry{};
  passwd* found = nullptr;
  std::unique_ptr<char[]> buffer(new char[16384]);
  // `pw_name` points into `buffer`, so it is copied into the returned string before the buffer is
  // freed. Without an entry for the user, the numeric id stands in.
  if (getpwuid_r(geteuid(), &entry, buffer.get(), 16384, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(geteuid());
}

std::string host_name() {
  // Zeroed and offered one byte short, so the name is ended even if the system cuts it off without
  // a terminator.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string kept_name(std::uint64_t number, const char* suffix) {
  return std::to_string(number) + suffix;
}

}  // namespace

// The whole setting must be a number that fits: "20" gives 20, while an unset or empty one, "20x",
// "-1" or an overflow gives the default. "0" is valid and turns the keeping of old files off.
std::uint64_t kept_versions(const char* setting) {
  if (setting == nullptr || *setting == '\0') return kDefaultKept;
  std::uint64_t keep = 0;
  const char* const last = setting + std::strlen(setting);
  const auto [end, error] = std::from_chars(setting, last, keep);
  if (error != std::errc() || end != last) return kDefaultKept;
  return keep;
}

LedgerJournal::LedgerJournal(files::SystemCalls& calls, const SaveNote& note,
                             files::FileDigest before, std::uint64_t keep)
    : calls_(calls), note_(note), before_(std::move(before)), keep_(keep) {}

// The order matters: a long change list is written before the record that names it, and the old
// file is kept only after the record has been appended and the journal closed. A failed step
// throws, and the steps after it are not reached.
void LedgerJournal::before_rename(const files::FilePlace& place, const struct stat* replaced,
                                  const std::string* acl, const files::FileDigest& written) {
  files::JournalFile journal =
      written_or_fail(files::JournalFile::open(calls_, place, replaced, acl));
  const std::optional<std::string> last = written_or_fail(
      journal.last_line([](std::string_view line) { return read_entry(line).has_value(); }));
  JournalRecord record;
  // The line found has passed the same read_entry in the predicate above, so the result is used
  // without a test. With no such line the numbers start at 1.
  record.number = last ? read_entry(*last)->number + 1 : 1;
  record.time = local_time_now();
  record.user = user_name();
  record.host = host_name();
  record.command = note_.command;
  record.arguments = note_.arguments;
  // The file the rename replaces is the one the load read, or none.
  record.before = replaced != nullptr ? before_ : files::FileDigest{};
  record.after = written;
  record.change_count = note_.changes.size();
  std::optional<files::Descriptor> kept;
  // Opens the folder on first use and then gives the same descriptor, so a save that needs neither
  // a change file nor an old version does not touch it.
  auto kept_folder = [&]() -> int {
    if (!kept) kept = written_or_fail(files::open_kept_folder(calls_, place, replaced, acl));
    return kept->get();
  };
  // 1000 changes still go into the record; 1001 go to a file, one JSON object a line, named by the
  // record's number, such as 12.changes.
  if (note_.changes.size() > kChangesInRecord) {
    std::string lines;
    for (const DebtChange& change : note_.changes) {
      lines += change_json(change).dump(-1, ' ', false,
                                        nlohmann::ordered_json::error_handler_t::replace);
      lines += '\n';
    }
    const std::string name = kept_name(record.number, ".changes");
    written_or_fail(files::write_kept_file(calls_, kept_folder(), name, lines, replaced, acl));
    record.changes_file = files::kept_folder_name(place.name) + "/" + name;
  } else {
    for (const DebtChange& change : note_.changes) record.changes.push_back(change_json(change));
  }
  written_or_fail(journal.append(record_line(record)));
  written_or_fail(journal.close());
  // The first save of a new ledger has no old file to keep.
  if (replaced != nullptr && keep_ > 0) {
    written_or_fail(files::keep_old_file(calls_, place, *replaced, kept_folder(),
                                         kept_name(record.number, ".before")));
    // The test keeps the unsigned subtraction from wrapping round: with 100 to keep, record 150
    // passes 50, and record 100 removes nothing.
    if (record.number > keep_)
      files::remove_kept_versions(calls_, kept_folder(), record.number - keep_);
  }
  if (kept) written_or_fail(kept->close());
}

// The entries' `line` views point into `text`, so the caller must keep it alive as long as the
// reading.
JournalReading read_journal(std::string_view text, const files::FileDigest& ledger_now,
                            std::size_t threads) {
  JournalReading reading;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without its line end was cut off mid-append.
    if (end == std::string_view::npos) {
      ++reading.unreadable;
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // Parsing is nearly all of the time a long journal takes: in slices, one
  // thread each.
  // A line that is no record keeps number 0, which no record has.
  std::vector<JournalEntry>& parsed = reading.entries;
  // Sized before the threads start: each then writes only to its own elements, and the vector does
  // not move under them.
  parsed.resize(lines.size());
  auto parse_slice = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      std::optional<JournalEntry> entry = read_entry(lines[i]);
      if (!entry) continue;
      parsed[i] = std::move(*entry);
      parsed[i].line = lines[i];
    }
  };
  static constexpr std::size_t kLinesPerThread = 2000;
  const std::size_t slices =
      std::max<std::size_t>(1, std::min(threads, lines.size() / kLinesPerThread));
  // An exception that left a thread's function would end the program, so each slice stores its own
  // here, in a place no other slice writes.
  std::vector<std::exception_ptr> failures(slices);
  {
    // The jthreads join as this vector goes out of scope, so the block must end before `failures`
    // and `parsed` are read.
    std::vector<std::jthread> workers;
    for (std::size_t k = 1; k < slices; ++k)
      workers.emplace_back([&, k] {
        try {
          parse_slice(lines.size() * k / slices, lines.size() * (k + 1) / slices);
        } catch (...) {
          failures[k] = std::current_exception();
        }
      });
    try {
      parse_slice(0, lines.size() / slices);
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  // Keeps the order of the rest and must come before the chain is followed, so that each record is
  // compared with the next readable one.
  reading.unreadable +=
      std::erase_if(parsed, [](const JournalEntry& entry) { return entry.number == 0; });
  auto& entries = reading.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // If record 4 ends in digest B but record 5 begins from A, the save of record 4 did not take
    // place. The last record also counts as not carried out when the ledger has since been changed
    // without a record.
    const files::FileDigest& next = i + 1 < entries.size() ? entries[i + 1].before : ledger_now;
    entries[i].carried_out = next == entries[i].after;
  }
  return reading;
}

files::LoadedFile read_ledger_bytes(files::FileLayer& files, const char* path, std::string* bytes) {
  files::IoResult<files::FilePlace> place = files::locate_file(files, path);
  if (!place)
    zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, files::error_number(place));
  files::LoadedFile loaded{std::move(*place)};
  struct stat info {};
  if (files.calls().fstatat(loaded.place.folder.get(), loaded.place.name.c_str(), info,
                            AT_SYMLINK_NOFOLLOW) != 0) {
    // No file is no error: the result has its place but no digest read from a file. Since links
    // are not followed here, a link that leads nowhere does not count as missing.
    if (errno == ENOENT) return loaded;
    zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, errno);
  }
  files::IoResult<files::OpenFile> opened = files.open_read(loaded.place);
  if (!opened)
    zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, files::error_number(opened));
  // Asked of the open descriptor and not of the name, so `as_read` describes the very file being
  // read even if the name is given to another meanwhile. Anything but a regular file is refused.
  if (files.calls().fstat(opened->descriptor.get(), loaded.as_read) != 0 ||
      !S_ISREG(loaded.as_read.st_mode))
    zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad);
  files::Sha256 digest;
  static constexpr std::size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    const files::IoResult<std::size_t> read = files.read(*opened, block.get(), kBlock);
    if (!read)
      zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, files::error_number(read));
    if (*read == 0) break;
    const std::string_view piece(block.get(), *read);
    // The digest and the caller's copy take the same pieces, so they agree even if the file
    // changes during the read. A null `bytes` asks for the digest alone.
    digest.add(piece);
    if (bytes != nullptr) bytes->append(piece);
  }
  loaded.digest = {digest.size(), digest.hex()};
  return loaded;
}

std::string journal_text(files::FileLayer& files, const files::FilePlace& place) {
  auto text =
      files::read_whole_file(files.calls(), place.folder.get(), files::journal_name(place.name));
  if (!text) zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad);
  // A read that succeeds without a text gives an empty string, which read_journal() turns into a
  // reading with no entries.
  return text->value_or(std::string());
}

}  // namespace zachet::ledger
