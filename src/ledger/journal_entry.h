#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/sha256.h"

namespace zachet::ledger {

// What the readers of the journal need of one record, taken from its line
// as it is parsed, without a tree of the whole line.
struct JournalEntry {
  std::uint64_t number = 0;
  std::string time;
  std::string user;
  std::string command;
  files::FileDigest before;
  files::FileDigest after;
  // What it changed, in a few words: "chain 1 of Альфа 1000, sum 50: 3
  // debts lowered", "3 debts lowered", "from s.csv: 7 debts changed",
  // "took back 5 to 3".
  std::string summary;
  std::vector<std::string> firms;  // the firms its changes and chain name, UTF-8
  std::string changes_file;        // where its change list is, when not in the line
  std::string_view line;           // as the journal holds it (set by the reader of many)
  bool carried_out = false;        // (set by the reader of many)
};

// The record a journal line holds; nullopt for anything that is not one
// whole record: no JSON object, or one without its number (from 1), time,
// user, host, command, before or after.
std::optional<JournalEntry> read_entry(std::string_view line);

}  // namespace zachet::ledger
