/*
 * Turns a debt ledger into CSV text and hands it on in blocks. export_csv walks the ledger once,
 * takes each firm's quoted field from a cache that lives for that one export, and passes full
 * blocks to a callback. The string and stdio versions differ only in that callback.
 */
#include "sheets/csv_export.h"

#include <csv.h>

#include <cerrno>
#include <vector>

#include "base/decimal.h"
#include "text/cp866.h"

static_assert(CSV_MAJOR == 3, "libcsv 3 is expected");

namespace zachet::sheets {

namespace {

// Each firm's field (UTF-8, quoted), made the first time the firm is written.
class QuotedNames {
 public:
  QuotedNames(const ledger::FirmNames& names, bool raw)
      : names_(names), raw_(raw), start_(names.size(), kNotYet), end_(names.size()) {}

  std::string_view field(ledger::FirmId firm) {
    if (start_[firm.index] == kNotYet) quote(firm);
    return std::string_view(quoted_).substr(start_[firm.index],
                                            end_[firm.index] - start_[firm.index]);
  }

 private:
  // Zero cannot mean "not made", since the first field made starts at offset 0.
  static constexpr std::size_t kNotYet = ~std::size_t{0};

  void quote(ledger::FirmId firm) {
    std::string utf8 = text::utf8_from_cp866(names_.text(firm));
    // The mark goes in before the quoting, so it lands inside the quotes: =x becomes '=x, 3 bytes
    // given room for 8, of which csv_write fills 5.
    if (!raw_ && needs_text_mark(utf8)) utf8.insert(utf8.begin(), kTextMark);
    const std::size_t at = quoted_.size();
    // Every byte a quote doubled, and the two around it: the most it can need.
    quoted_.resize(at + 2 * utf8.size() + 2);
    const std::size_t length =
        csv_write(quoted_.data() + at, quoted_.size() - at, utf8.data(), utf8.size());
    quoted_.resize(at + length);
    start_[firm.index] = at;
    end_[firm.index] = at + length;
  }

  const ledger::FirmNames& names_;
  bool raw_;
  std::vector<std::size_t> start_;
  std::vector<std::size_t> end_;
  std::string quoted_;
};

}  // namespace

void export_csv(const ledger::FirmNames& names, const ledger::DebtLedger& ledger, CsvFormat format,
                const std::function<void(std::string_view)>& write) {
  static constexpr std::size_t kBlock = 1 << 20;
  const char separator = static_cast<char>(format.separator);
  std::string out;
  out.reserve(kBlock + 4096);
  if (format.byte_order_mark) out += kUtf8ByteOrderMark;
  out += kDebtorField;
  out += separator;
  out += kAmountField;
  out += separator;
  out += kCreditorField;
  out += "\r\n";
  QuotedNames quoted(names, format.raw_names);
  ledger.list_debts([&](const ledger::Debt& debt) {
    // Each view is used before the next field is made, which may move it.
    out += quoted.field(debt.debtor);
    out += separator;
    base::append_decimal(out, debt.sum);
    out += separator;
    out += quoted.field(debt.creditor);
    out += "\r\n";
    // Tested only after a whole row, so a block never splits a row and may run a little past
    // kBlock.
    if (out.size() >= kBlock) {
      write(out);
      out.clear();
    }
    return true;
  });
  // An empty ledger still gets here with its header row.
  if (!out.empty()) write(out);
}

std::string csv_text(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     CsvFormat format) {
  std::string text;
  export_csv(names, ledger, format, [&](std::string_view block) { text += block; });
  return text;
}

files::IoResult<> write_csv(std::FILE* out, const ledger::FirmNames& names,
                            const ledger::DebtLedger& ledger, CsvFormat format) {
  bool written = true;
  export_csv(names, ledger, format, [&](std::string_view block) {
    // After a short write the later blocks are skipped, though the ledger is still walked to its
    // end.
    written = written && std::fwrite(block.data(), 1, block.size(), out) == block.size();
  });
  // The flush brings out write errors that stdio's buffering had put off.
  if (std::fflush(out) == 0 && written) return {};
  return files::io_failure(errno);
}

}  // namespace zachet::sheets
