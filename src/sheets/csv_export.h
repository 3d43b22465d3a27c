#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "files/io_result.h"
#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"
#include "sheets/csv_format.h"

namespace zachet::sheets {

// The ledger as CSV (RFC 4180) in UTF-8: the byte-order mark if asked for,
// the header row "debtor,amount,creditor", then one row per debt in ledger
// order, each ended by CR LF. Names are always quoted (libcsv), with their
// control bytes as glyphs, so no name can break a row, and one that a
// spreadsheet would take for a formula gets a ' before it unless
// `format.raw_names` (needs_text_mark); amounts are plain digits. `write` is
// handed the text in blocks of about a mebibyte.
void export_csv(const ledger::FirmNames& names, const ledger::DebtLedger& ledger, CsvFormat format,
                const std::function<void(std::string_view)>& write);

// The same, whole, as one string.
std::string csv_text(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                     CsvFormat format);

// The same, to a stdio stream, flushed; fails with the error of a write.
files::IoResult<> write_csv(std::FILE* out, const ledger::FirmNames& names,
                            const ledger::DebtLedger& ledger, CsvFormat format);

}  // namespace zachet::sheets
