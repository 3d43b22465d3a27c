// The whole dialogue on the headless console: a random small ledger and a
// random key stream. It must end, never crash, and leave "db.txt" either
// as it was or exactly as the ledger after one posting.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/program_run.h"
#include "dialogue/dialogue.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"
#include "offset/offset_posting.h"
#include "support/file_bytes.h"
#include "support/headless_terminal.h"

namespace {

using namespace zachet;
namespace fs = std::filesystem;

// Every ledger one posting of the search's chains can give.
bool is_one_posting_of(const std::string& before, const std::string& after, std::string_view debtor,
                       std::int16_t limit) {
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (!ledger::load_fact_bytes(before, names, ledger).ok()) return false;
  const std::optional<ledger::FirmId> found = names.find(debtor);
  if (!found) return false;
  const ledger::FirmId start = *found;
  offset::ChainTable chains;
  offset::find_chains(ledger, names.size(), start, limit, chains, {});
  for (std::size_t k = 0; k < chains.size(); ++k) {
    ledger::DebtLedger copy = ledger;
    const offset::ChainId c = chains.entry(k);
    if (offset::post_offset(copy, chains.path(c), *chains.chain_sum(c)) &&
        ledger::fact_file_bytes(names, copy) == after)
      return true;
  }
  return false;
}

struct Folder {
  Folder() {
    std::string pattern = "/dev/shm/zachet-fuzz-XXXXXX";
    if (!fs::exists("/dev/shm"))
      pattern = (fs::temp_directory_path() / "zachet-fuzz-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    fs::current_path(path);
  }
  fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;  // one folder for the whole session
  if (size < 2) return 0;
  // The first bytes describe a ledger over firms "a".."f"; the rest are keys.
  const int debts = data[0] % 12;
  std::size_t at = 1;
  std::string ledger;
  for (int i = 0; i < debts && at + 2 < size; ++i, at += 3) {
    const std::string debtor(1, static_cast<char>('a' + data[at] % 6));
    const std::string creditor(1, static_cast<char>('a' + data[at + 1] % 6));
    ledger::append_fact_line(ledger, debtor,
                             static_cast<std::int16_t>(static_cast<std::int8_t>(data[at + 2])) * 4,
                             creditor);
  }
  { std::ofstream(ledger::kFactFileName, std::ios::binary | std::ios::trunc) << ledger; }

  testing::HeadlessTerminal terminal;
  for (; at < size; ++at) {
    const std::uint8_t b = data[at];
    if (b == 0xFE && at + 1 < size) {
      terminal.push_key(console::extended_key(data[++at]));
    } else if (b == 0xFD) {
      terminal.push_pause();
    } else {
      terminal.push_byte(b);
    }
  }
  files::PosixSystemCalls calls;
  program::MemoryReserve reserve;
  if (!reserve.acquire()) return 0;
  // Outlives the run, so what it was asked can be read after any way out.
  std::optional<dialogue::Dialogue> run;
  app::run_program(terminal, calls, reserve,
                   [&](console::Console& console, files::FileLayer& files) {
                     run.emplace(console, files);
                     return run->run_dialogue();
                   });
  const std::string after = testing::file_bytes(ledger::kFactFileName);
  if (after != ledger &&
      !(run && run->has_inputs() && is_one_posting_of(ledger, after, run->debtor(), run->limit())))
    std::abort();
  return 0;
}
