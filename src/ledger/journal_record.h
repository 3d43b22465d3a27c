#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/sha256.h"
#include "ledger/debt.h"

namespace zachet::ledger {

// One debt a save changes. Line numbers count from 1; 0 where the debt
// has no line on that side (a debt an import adds or drops).
struct DebtChange {
  std::size_t line_before = 0;
  std::size_t line_after = 0;
  std::string debtor;  // code page 866, as in the ledger
  std::string creditor;
  std::optional<amount> old_sum;
  std::optional<amount> new_sum;
};

// What a writing command gives its save to put on record.
struct SaveNote {
  std::string command;                                                  // "post", "dialogue", ...
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();  // the command's own
  std::vector<DebtChange> changes;
};

// A change list longer than this goes to a file of its own.
inline constexpr std::size_t kChangesInRecord = 1000;

// One line of the journal.
struct JournalRecord {
  std::uint64_t number = 0;
  std::string time;  // local, ISO 8601 with its offset
  std::string user;
  std::string host;
  std::string command;
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();
  files::FileDigest before;  // an empty digest: there was no file
  files::FileDigest after;
  std::size_t change_count = 0;
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();  // empty when in `changes_file`
  std::string changes_file;  // beside the journal, as the record names it
};

// A change as the record holds it: names in UTF-8, through the code page
// 866 table.
nlohmann::ordered_json change_json(const DebtChange& change);

// The record as one line of JSON, without its line end.
std::string record_line(const JournalRecord& record);

// The names of a change as the record holds them, for matching a firm.
bool change_names_firm(const nlohmann::ordered_json& change, std::string_view utf8_name);

}  // namespace zachet::ledger
