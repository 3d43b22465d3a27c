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

#include "console/headless_terminal.h"
#include "console/program.h"
#include "dialogue/chain_search.h"
#include "dialogue/dialogue.h"
#include "dialogue/offset_posting.h"
#include "factfile/fact_file.h"

namespace {

using namespace zachet;
namespace fs = std::filesystem;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every ledger one posting of the search's chains can give.
bool is_one_posting_of(const std::string& before, const std::string& after, std::string_view debtor,
                       std::int16_t limit) {
  dialogue::FirmNames names;
  dialogue::DebtLedger ledger;
  if (factfile::load_fact_bytes(before, names, ledger) != 0) return false;
  dialogue::firm_name start;
  if (!names.find(debtor, start)) return false;
  dialogue::ChainTable chains;
  dialogue::find_chains(ledger, names.size(), start, limit, chains, {});
  for (std::size_t k = 0; k < chains.size(); ++k) {
    dialogue::DebtLedger copy = ledger;
    const dialogue::chain c = chains.entry(k);
    if (dialogue::post_offset(copy, chains, c, *chains.chain_sum(c)) &&
        factfile::fact_file_bytes(names, copy) == after)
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
    factfile::append_fact_line(
        ledger, debtor, static_cast<std::int16_t>(static_cast<std::int8_t>(data[at + 2])) * 4,
        creditor);
  }
  { std::ofstream(factfile::kFactFileName, std::ios::binary | std::ios::trunc) << ledger; }

  console::HeadlessTerminal terminal;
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
  console::PosixSystemCalls calls;
  console::MemoryReserve reserve;
  if (!reserve.acquire()) return 0;
  // Outlives the run, so what it was asked can be read after any way out.
  std::optional<dialogue::Dialogue> run;
  console::run_program(terminal, calls, reserve,
                       [&](console::Console& console, console::FileLayer& files) {
                         run.emplace(console, files);
                         return run->run_dialogue();
                       });
  const std::string after = read_file(factfile::kFactFileName);
  if (after != ledger &&
      !(run && run->has_inputs() && is_one_posting_of(ledger, after, run->debtor(), run->limit())))
    std::abort();
  return 0;
}
