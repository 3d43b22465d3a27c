/*
 * Runs a search without the dialogue: loads the facts, finds the chains of one debtor, and writes
 * either the totals or a line per chain. Errors raised on the way are caught, turned into a
 * message on the error stream and returned as the exit status.
 */
#include "dialogue/batch_listing.h"

#include <new>
#include <vector>

#include "console/cp866.h"
#include "console/integer_text.h"
#include "console/message_file.h"
#include "console/stop.h"
#include "dialogue/chain_search.h"
#include "dialogue/chain_table.h"
#include "dialogue/debt_ledger.h"
#include "factfile/fact_file.h"

namespace zachet::dialogue {

namespace {

// Collects output and writes it in large blocks.
class Output {
 public:
  // The extra 4096 bytes let a line run past the flush threshold, usually without reallocating,
  // since the size is tested only between chains.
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

void list_chains(const FirmNames& names, const ChainTable& chains, std::FILE* file) {
  std::vector<std::string> utf8(names.size());  // each name converted once
  std::vector<bool> converted(names.size(), false);
  Output out(file);
  std::size_t number = 0;
  // Each line holds the running number, the sum and the names, separated by tabs, with the firm
  // reached last first.
  chains.list_chains([&](chain c, amount sum) {
    std::string& text = out.text();
    text += console::integer_text(static_cast<long>(++number));
    text += '\t';
    text += console::integer_text(sum);
    chains.names(c, [&](firm_name n) {
      if (!converted[n.id]) {
        utf8[n.id] = console::utf8_from_cp866(names.text(n));
        converted[n.id] = true;
      }
      text += '\t';
      text += utf8[n.id];
    });
    text += '\n';
    out.maybe_flush();
    return true;
  });
}

}  // namespace

int run_batch_listing(BatchOutput output, std::string_view debtor, std::int16_t limit,
                      console::FileLayer& files, std::FILE* out, std::FILE* errors) {
  // Kept outside the try block so that the message is built after the names, ledger and chains
  // have been destroyed and their memory released.
  console::RunTimeError error{};
  try {
    FirmNames names;
    DebtLedger ledger;
    ChainTable chains;
    factfile::load_fact_file(files, names, ledger);
    SearchTotals totals;
    firm_name start;
    // An unknown debtor is no error: the totals stay zero and the chain table stays empty, so the
    // listing writes nothing.
    if (names.find(debtor, start))
      totals = find_chains(ledger, names.size(), start, limit, chains, {});
    if (output == BatchOutput::count) {
      std::fprintf(out, "%zu %zu\n", totals.chains, totals.names);
    } else {
      list_chains(names, chains, out);
    }
    return 0;
  } catch (const console::RunTimeError& stop) {
    error = stop;
  } catch (const std::bad_alloc&) {
    error = console::RunTimeError{console::errors::kWorkingMemory, std::nullopt};
  }
  console::FileLayer message_files(files.calls(), nullptr);
  const std::string message =
      console::utf8_from_cp866(console::message_text(message_files, error.number));
  std::fprintf(errors, "zachet: error %u: %s\n", static_cast<unsigned>(error.number),
               message.c_str());
  // An exit status keeps eight bits: error 1007 comes back as 239.
  return error.number % 256;
}

}  // namespace zachet::dialogue
