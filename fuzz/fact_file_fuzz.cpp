// The ledger loader on any bytes: it must not crash, hang or read out of
// bounds, and whatever it accepts must survive a save: the saved bytes load
// back to the same facts, and saving those again gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ledger/fact_file.h"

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
    if (a == 0 && (fast.debtor != slow.debtor || fast.sum != slow.sum ||
                   fast.creditor != slow.creditor || fast.length != slow.length))
      std::abort();
    input.remove_prefix(std::min(end + 1, input.size()));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_both_parses(input);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  if (ledger::load_fact_bytes(input, names, ledger) != 0) return 0;

  const std::string saved = ledger::fact_file_bytes(names, ledger);
  if (!lines_fit(saved)) return 0;  // saving refuses such a ledger
  ledger::FirmNames names2;
  ledger::DebtLedger ledger2;
  if (ledger::load_fact_bytes(saved, names2, ledger2) != 0) std::abort();
  if (facts_of(names, ledger) != facts_of(names2, ledger2)) std::abort();
  if (ledger::fact_file_bytes(names2, ledger2) != saved) std::abort();
  return 0;
}
