// The ledger loader on any bytes: it must not crash, hang or read out of
// bounds, and whatever it accepts must survive a save: the saved bytes load
// back to the same facts, and saving those again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "factfile/fact_file.h"

namespace {

using namespace zachet;

std::vector<std::string> facts_of(const dialogue::FirmNames& names,
                                  const dialogue::DebtLedger& ledger) {
  std::vector<std::string> out;
  ledger.list_debts([&](const dialogue::db_dan& f) {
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
    if (end + 1 - start > factfile::kLineBufferSize) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  dialogue::FirmNames names;
  dialogue::DebtLedger ledger;
  if (factfile::load_fact_bytes(input, names, ledger) != 0) return 0;

  const std::string saved = factfile::fact_file_bytes(names, ledger);
  if (!lines_fit(saved)) return 0;  // saving refuses such a ledger
  dialogue::FirmNames names2;
  dialogue::DebtLedger ledger2;
  if (factfile::load_fact_bytes(saved, names2, ledger2) != 0) std::abort();
  if (facts_of(names, ledger) != facts_of(names2, ledger2)) std::abort();
  if (factfile::fact_file_bytes(names2, ledger2) != saved) std::abort();
  return 0;
}
