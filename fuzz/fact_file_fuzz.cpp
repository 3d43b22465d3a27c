// The ledger loader on any bytes: it must not crash, hang or read out of
// bounds, and whatever it accepts must survive a save: the saved bytes load
// back to the same facts, and saving those again gives the same bytes.
// On several threads the load gives the same ledger and error.
// The check of `zachet check` on the same bytes: it never crashes, agrees
// with the loader on whether they load (and where the loader stops), and
// its command always ends with the summary line. On several threads the
// check finds the same errors in the same order, warnings, firms and totals.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "files/system_calls.h"
#include "ledger/fact_file.h"
#include "ledger/ledger_check.h"
#include "ledger/parallel_check.h"
#include "ledger/parallel_load.h"

namespace {

using namespace zachet;

std::vector<std::string> facts_of(const ledger::FirmNames& names,
                                  const ledger::DebtLedger& ledger) {
  std::vector<std::string> out;
  ledger.list_debts([&](const ledger::Debt& f) {
    std::string text(names.text(f.debtor));
    text += '\0';
    text += std::to_string(f.sum);
    text += '\0';
    text += names.text(f.creditor);
    out.push_back(std::move(text));
    return true;
  });
  return out;
}

bool lines_fit(const std::string& saved) {
  std::size_t start = 0;
  while (start < saved.size()) {
    const std::size_t end = saved.find('\n', start);
    if (end + 1 - start > ledger::kLineBufferSize) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The fast path and the rule-by-rule parse agree on every line.
void check_both_parses(std::string_view input) {
  ledger::ParsedFact fast;
  ledger::ParsedFact slow;
  while (!input.empty()) {
    const std::size_t end = std::min(input.find('\n'), input.size());
    const std::string_view line = input.substr(0, end);
    const auto a = ledger::parse_fact_line(line, fast);
    const auto b = ledger::parse_fact_line_by_the_rules(line, slow);
    if (a != b) std::abort();
    ledger::ParsedFact marked;
    ledger::FactLineMarks marks;
    if (ledger::parse_fact_line_by_the_rules(line, marked, marks) != b || marks.stop > line.size())
      std::abort();
    if (a.ok() &&
        (fast.debtor != slow.debtor || fast.sum != slow.sum || fast.creditor != slow.creditor ||
         fast.length != slow.length || fast.creditor_quote != slow.creditor_quote ||
         slow.creditor_quote != marks.creditor || slow.length != marks.stop))
      std::abort();
    input.remove_prefix(std::min(end + 1, input.size()));
  }
}

// The check finds an error exactly where the loader stops, and otherwise
// the loader's debts and firms; before it, only lines a save could not write.
void check_agrees_with_the_loader(std::string_view input) {
  const ledger::CheckedBytes checked = ledger::check_ledger_bytes(input);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::FactLoader loader(names, ledger);
  Result<void> loaded = loader.feed(input);
  if (loaded) loaded = loader.finish();
  const std::uint16_t error = loaded.ok() ? 0 : loaded.error().number;
  const auto load_error = std::find_if(
      checked.errors.begin(), checked.errors.end(),
      [](const ledger::LineError& e) { return e.hint != ledger::ErrorHint::too_long_to_save; });
  if (error == 0) {
    if (load_error != checked.errors.end() || checked.totals.debts != ledger.size() ||
        checked.totals.firms != names.size())
      std::abort();
  } else if (load_error == checked.errors.end() || load_error->number != error ||
             load_error->line != loader.line_number()) {
    std::abort();
  }
  std::size_t line = 0;
  for (const ledger::LineError& e : checked.errors) {
    if (e.line <= line || e.column == 0) std::abort();  // one per line, in order
    line = e.line;
  }
}

// What a load made, names by number and debts with their tails, and its error.
struct LoadSeen {
  std::vector<std::string> names;
  std::vector<std::string> debts;
  std::uint16_t error = 0;
  std::size_t line = 0;
  bool operator==(const LoadSeen&) const = default;
};

LoadSeen load_seen(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                   const Result<void>& result, std::size_t line) {
  LoadSeen out;
  for (std::uint32_t id = 0; id < names.size(); ++id)
    out.names.emplace_back(names.text(ledger::FirmId{id}));
  ledger.list_debts_with_tails([&](const ledger::Debt& f, std::string_view tail) {
    out.debts.push_back(std::to_string(f.debtor.index) + ' ' + std::to_string(f.sum) + ' ' +
                        std::to_string(f.creditor.index) + '|' + std::string(tail));
    return true;
  });
  if (!result) {
    out.error = result.error().number;
    out.line = line;
  }
  return out;
}

// The load on several threads, in parts of a line or a few, read a few bytes
// at a time, makes the ledger and meets the error one thread does.
void check_parallel_load(std::string_view input) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::FactLoader loader(names, ledger);
  Result<void> result = loader.feed(input);
  if (result) result = loader.finish();
  const LoadSeen expected = load_seen(names, ledger, result, loader.line_number());
  for (const auto& [threads, part_size, block] :
       {std::array<std::size_t, 3>{2, 1, 7}, std::array<std::size_t, 3>{3, 40, 4096}}) {
    ledger::FirmNames parted_names;
    ledger::DebtLedger parted_ledger;
    ledger::ParallelFactLoader parted(parted_names, parted_ledger, threads, part_size);
    std::string_view rest = input;
    Result<void> parted_result;
    while (parted_result && !rest.empty()) {
      const std::span<char> room = parted.room();
      const std::size_t count = std::min({room.size(), block, rest.size()});
      std::copy_n(rest.data(), count, room.data());
      rest.remove_prefix(count);
      parted_result = parted.took(count);
    }
    if (parted_result) parted_result = parted.finish();
    if (load_seen(parted_names, parted_ledger, parted_result, parted.line_number()) != expected)
      std::abort();
  }
}

// What a check found: errors in the order reported, warnings, totals, and
// each firm's name and first line by its number.
struct CheckSeen {
  std::vector<ledger::LineError> errors;
  std::vector<ledger::LineWarning> warnings;
  ledger::CheckTotals totals;
  std::vector<std::string> names;
  std::vector<std::size_t> first_lines;
  bool operator==(const CheckSeen&) const = default;
};

template <class Check>
void take_findings(const Check& check, CheckSeen& out) {
  const auto& found = check.findings();
  out.warnings = found.warnings();
  out.totals = found.totals();
  for (std::uint32_t id = 0; id < found.names().size(); ++id) {
    out.names.emplace_back(found.names().text(ledger::FirmId{id}));
    out.first_lines.push_back(found.first_line_of(ledger::FirmId{id}));
  }
}

// The check on several threads, in parts of a line or a few, read a few
// bytes at a time, with a guess that scores a few bytes or as many as
// ever, and with and without a limit of errors, finds what one thread does.
void check_parallel_check(std::string_view input) {
  struct Cut {
    std::size_t threads;
    std::size_t part_size;
    std::size_t block;
    std::uint64_t scored_bytes;
  };
  for (const std::size_t max_errors : {std::size_t{0}, std::size_t{2}}) {
    for (const Cut& cut :
         {Cut{2, 1, 7, 16}, Cut{3, 40, 4096, ledger::EncodingGuess::kScoredBytes}}) {
      CheckSeen expected;
      ledger::LedgerCheck one(
          [&](const ledger::LineError& error) { expected.errors.push_back(error); }, max_errors,
          cut.scored_bytes);
      one.feed(input);
      one.finish();
      take_findings(one, expected);
      CheckSeen seen;
      ledger::ParallelLedgerCheck parted(
          [&](const ledger::LineError& error) { seen.errors.push_back(error); }, max_errors,
          cut.threads, {cut.part_size, ledger::kMostWorkerNames, cut.scored_bytes});
      for (std::string_view rest = input; !rest.empty();) {
        const std::span<char> room = parted.room();
        const std::size_t count = std::min({room.size(), cut.block, rest.size()});
        std::copy_n(rest.data(), count, room.data());
        rest.remove_prefix(count);
        parted.took(count);
      }
      parted.finish();
      take_findings(parted, seen);
      if (seen != expected) std::abort();
    }
  }
}

std::string read_all(int fd) {
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, at);
    if (got <= 0) return text;
    text.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// The command on the bytes as a file: one line per finding, then the summary.
void check_command_ends_with_a_summary(std::string_view input) {
  const int ledger_fd = ::memfd_create("db.txt", 0);
  const int out_fd = ::memfd_create("out", 0);
  if (ledger_fd < 0 || out_fd < 0) std::abort();
  if (::write(ledger_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(ledger_fd);
  char* error_text = nullptr;
  std::size_t error_size = 0;
  std::FILE* errors = ::open_memstream(&error_text, &error_size);
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  const int status = cli::run_ledger_check(path.c_str(), false, 0, files, ::dup(out_fd), errors);
  std::fclose(errors);
  const std::string out = read_all(out_fd);
  ::close(ledger_fd);
  ::close(out_fd);
  const bool quiet = error_size == 0;
  std::free(error_text);
  if (!quiet || (status != 0 && status != 6) || out.empty() || out.back() != '\n') std::abort();
  const std::size_t last = out.rfind('\n', out.size() - 2);
  const std::string summary = out.substr(last == std::string::npos ? 0 : last + 1);
  const bool loads = summary.ends_with(": the dialogue loads it\n");
  if (!summary.starts_with(path + ": ") || loads != (status == 0) ||
      (!loads && summary.find(": the dialogue stops at line ") == std::string::npos &&
       summary.find(", but every save stops at line ") == std::string::npos))
    std::abort();
  const ledger::CheckTotals totals = ledger::check_ledger_bytes(input).totals;
  if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) !=
      totals.errors + totals.warnings + 1)
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_both_parses(input);
  check_agrees_with_the_loader(input);
  check_parallel_load(input);
  check_parallel_check(input);
  check_command_ends_with_a_summary(input);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(input, names, ledger).ok()) return 0;

  const std::string saved = ledger::fact_file_bytes(names, ledger);
  if (!lines_fit(saved)) return 0;  // saving refuses such a ledger
  ledger::FirmNames names2;
  ledger::DebtLedger ledger2;
  if (!ledger::load_fact_bytes(saved, names2, ledger2).ok()) std::abort();
  if (facts_of(names, ledger) != facts_of(names2, ledger2)) std::abort();
  if (ledger::fact_file_bytes(names2, ledger2) != saved) std::abort();
  return 0;
}
