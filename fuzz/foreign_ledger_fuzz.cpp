// Another program's ledger on any bytes, in every encoding the guess may
// pick and as guessed: the conversion must not crash or read out of
// bounds, and what it makes is whole lines of code page 866, each ended by
// CR LF, each numbered by its line in the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "ledger/foreign_ledger.h"

namespace {

using namespace zachet;

void check(const ledger::ForeignLedger& out) {
  if (!out.encoding) {
    if (!out.bytes.empty()) std::abort();
    return;
  }
  std::size_t lines = 0;
  for (std::size_t i = 0; i < out.bytes.size(); ++i) {
    if (out.bytes[i] != '\n') continue;
    if (i == 0 || out.bytes[i - 1] != '\r') std::abort();  // every line end is CR LF
    ++lines;
  }
  if (!out.bytes.empty() && !out.bytes.ends_with("\r\n")) std::abort();
  if (lines != out.lines || out.line_of.size() != lines) std::abort();
  for (std::size_t i = 1; i < out.line_of.size(); ++i)
    if (out.line_of[i] <= out.line_of[i - 1]) std::abort();
  for (const auto& c : out.lacking)
    if (c.code_point < 0x80) std::abort();  // ASCII is always itself
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool replace : {false, true}) {
    const ledger::ForeignLedger guessed = ledger::convert_foreign_ledger(bytes, {}, replace);
    check(guessed);
    for (const text::Encoding e : {text::Encoding::cp866, text::Encoding::utf8,
                                   text::Encoding::windows_1251, text::Encoding::koi8_r}) {
      const ledger::ForeignLedger told = ledger::convert_foreign_ledger(bytes, e, replace);
      check(told);
      // Code page 866 is taken as it stands.
      if (e == text::Encoding::cp866 && (!told.broken.empty() || !told.lacking.empty()))
        std::abort();
    }
  }
  return 0;
}
