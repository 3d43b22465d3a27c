#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/progress_pace.h"
#include "console/console.h"
#include "files/file_layer.h"
#include "files/loaded_file.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "ledger/firm_names.h"
#include "offset/chain_table.h"

namespace zachet::dialogue {

// One run of the offset dialogue. It lives for the run and owns what the run
// keeps: the debt ledger, the file it was loaded from, and the chain table.
class Dialogue {
 public:
  // The chain table stops the run with 1007 past `chain_memory` bytes; the
  // search runs on `search_threads` threads; the ledger is the file
  // `ledger_path`; `clock` times the count a long search shows.
  Dialogue(console::Console& console, files::FileLayer& files,
           std::size_t chain_memory = offset::ChainTable::kNoBound, std::size_t search_threads = 1,
           std::string ledger_path = ledger::kFactFileName, MonotonicClock clock = steady_now)
      : console_(console),
        files_(files),
        chains_(chain_memory),
        search_threads_(search_threads),
        ledger_path_(std::move(ledger_path)),
        clock_(std::move(clock)) {}

  // The whole run, from the first window to the last key. False when an
  // input failed (Esc, a bad amount, Ctrl-Z at the closing key).
  bool run_dialogue();

  // What the run was asked, once both inputs have succeeded.
  bool has_inputs() const { return has_inputs_; }
  const std::string& debtor() const { return debtor_; }
  std::int16_t limit() const { return limit_; }

 private:
  void show_offer();
  // The first alternative of show_offer: false when any step fails.
  bool offer_and_post();
  bool show_chains(std::size_t first_number);
  // Chain number k of the listing (from 1), if there is one.
  std::optional<offset::ChainId> nth_chain(std::int32_t k) const;
  void write_names(offset::ChainId c);

  console::Console& console_;
  files::FileLayer& files_;
  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
  files::LoadedFile loaded_;  // the save replaces only this file, unchanged
  offset::ChainTable chains_;
  std::size_t search_threads_;
  std::string ledger_path_;
  MonotonicClock clock_;
  std::string debtor_;
  std::int16_t limit_ = 0;
  bool has_inputs_ = false;
};

}  // namespace zachet::dialogue
