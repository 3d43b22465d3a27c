#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/debt_ledger.h"
#include "ledger/firm_names.h"

namespace zachet::sheets {

// What one firm owes and is owed over the whole ledger. 64-bit, so no
// ledger of 16-bit amounts can overflow them.
struct FirmTotals {
  ledger::FirmId firm;
  std::int64_t owes = 0;    // the sum of its debts as the debtor
  std::int64_t owed = 0;    // the sum of its debts as the creditor
  std::uint64_t debts = 0;  // the debts that name it, a debt to itself once
  std::int64_t net() const { return owed - owes; }
  friend bool operator==(const FirmTotals&, const FirmTotals&) = default;
};

// Every firm of the ledger in the order it first appears (debtor before
// creditor within a debt).
std::vector<FirmTotals> firm_totals(const ledger::FirmNames& names,
                                    const ledger::DebtLedger& ledger);

enum class FirmOrder {
  appearance,
  name,  // in Russian order (sheets/name_collation), ties by the code page 866 bytes
  net,   // the largest net first
  owes,  // the largest debtor first
};

// "name", "net" or "owes"; nothing else.
std::optional<FirmOrder> firm_order_from_text(std::string_view text);

// Sorts stably: firms that tie keep their order of first appearance, also
// when `reverse` turns the order around.
void sort_firms(std::vector<FirmTotals>& firms, const ledger::FirmNames& names, FirmOrder order,
                bool reverse = false);

// The table as UTF-8 text: a header line, then one line per firm; fields
// separated by tabs, names as glyphs (so no name breaks a line or a field).
std::string firms_table_text(const ledger::FirmNames& names, const std::vector<FirmTotals>& firms);

// The table for a reader: columns padded to their widest cell, numbers to
// the right, and a last line with the sums of what all firms owe and are
// owed (equal in every ledger: each debt is owed by one and to one).
std::string firms_table_for_reading(const ledger::FirmNames& names,
                                    const std::vector<FirmTotals>& firms);

enum class FirmsFormat {
  tsv,   // firms_table_text: for programs, no total
  text,  // firms_table_for_reading
};

// The whole table of a ledger, in the given order.
std::string firms_table(const ledger::FirmNames& names, const ledger::DebtLedger& ledger,
                        FirmOrder order, bool reverse = false,
                        FirmsFormat format = FirmsFormat::tsv);

}  // namespace zachet::sheets
