#include "cli/batch_listing.h"

#include <new>
#include <vector>

#include "base/error_numbers.h"
#include "base/stop.h"
#include "console/cp866.h"
#include "console/integer_text.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"
#include "offset/chain_table.h"
#include "program/message_file.h"

namespace zachet::cli {

namespace {

// Collects output and writes it in large blocks.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
  ~Output() { flush(); }
  std::string& text() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kFlushAt) flush();
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
};

void list_chains(const ledger::FirmNames& names, const offset::ChainTable& chains,
                 std::FILE* file) {
  std::vector<std::string> utf8(names.size());  // each name converted once
  std::vector<bool> converted(names.size(), false);
  Output out(file);
  std::size_t number = 0;
  chains.list_chains([&](offset::ChainId c, ledger::amount sum) {
    std::string& text = out.text();
    text += console::integer_text(static_cast<long>(++number));
    text += '\t';
    text += console::integer_text(sum);
    chains.for_each_name(c, [&](ledger::FirmId n) {
      if (!converted[n.index]) {
        utf8[n.index] = console::utf8_from_cp866(names.text(n));
        converted[n.index] = true;
      }
      text += '\t';
      text += utf8[n.index];
    });
    text += '\n';
    out.maybe_flush();
    return true;
  });
}

}  // namespace

int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      files::FileLayer& files, std::FILE* out, std::FILE* errors) {
  zachet::RunTimeError error{};
  try {
    ledger::FirmNames names;
    ledger::DebtLedger ledger;
    offset::ChainTable chains;
    ledger::load_fact_file(files, names, ledger);
    offset::SearchTotals totals;
    ledger::FirmId start;
    if (names.find(debtor, start))
      totals = offset::find_chains(ledger, names.size(), start, limit, chains, {});
    if (output == BatchOutput::count) {
      std::fprintf(out, "%zu %zu\n", totals.chains, totals.names);
    } else {
      list_chains(names, chains, out);
    }
    return 0;
  } catch (const zachet::RunTimeError& stop) {
    error = stop;
  } catch (const std::bad_alloc&) {
    error = zachet::RunTimeError{zachet::errors::kWorkingMemory, std::nullopt};
  }
  files::FileLayer message_files(files.calls(), nullptr);
  const std::string message =
      console::utf8_from_cp866(program::message_text(message_files, error.number));
  std::fprintf(errors, "zachet: error %u: %s\n", static_cast<unsigned>(error.number),
               message.c_str());
  return error.number % 256;
}

}  // namespace zachet::cli
