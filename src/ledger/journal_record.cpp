/*
 * Turns journal records and their changes into JSON, and tells whether such a change names a firm.
 * The ordered JSON type writes keys in the order they are assigned, so the order of the statements
 * is the order in the journal. read_entry looks these keys up by name, so the two must be changed
 * together.
 */
#include "ledger/journal_record.h"

#include "text/cp866.h"

namespace zachet::ledger {

namespace {

using json = nlohmann::ordered_json;

json digest_json(const files::FileDigest& digest) {
  json out = json::object();
  out["size"] = digest.size;
  // The null marks the digest of no file; read_entry turns it back into an empty hash.
  out["sha256"] = digest.sha256.empty() ? json(nullptr) : json(digest.sha256);
  return out;
}

// Null keeps a missing sum apart from a sum of 0.
json optional_sum(const std::optional<amount>& sum) {
  return sum ? json(*sum) : json(nullptr);
}

}  // namespace

json change_json(const DebtChange& change) {
  json out = json::object();
  out["line_before"] = change.line_before == 0 ? json(nullptr) : json(change.line_before);
  out["line_after"] = change.line_after == 0 ? json(nullptr) : json(change.line_after);
  out["debtor"] = text::utf8_from_cp866(change.debtor);
  out["creditor"] = text::utf8_from_cp866(change.creditor);
  out["old"] = optional_sum(change.old_sum);
  out["new"] = optional_sum(change.new_sum);
  return out;
}

std::string record_line(const JournalRecord& record) {
  json out = json::object();
  out["seq"] = record.number;
  out["time"] = record.time;
  out["user"] = record.user;
  out["host"] = record.host;
  out["command"] = record.command;
  out["arguments"] = record.arguments;
  out["before"] = digest_json(record.before);
  out["after"] = digest_json(record.after);
  out["change_count"] = record.change_count;
  // Just one of the two keys is written, so a reader can tell an empty change list from one kept
  // elsewhere.
  if (record.changes_file.empty()) {
    out["changes"] = record.changes;
  } else {
    out["changes_file"] = record.changes_file;
  }
  // A user or host name that is no UTF-8 is shown with U+FFFD, never raw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool change_names_firm(const json& change, std::string_view utf8_name) {
  if (!change.is_object()) return false;
  auto names = [&](const char* key) {
    // A missing key or a value that is no string is no match; the type is tested first because
    // get_ref throws on any other type. The comparison is byte for byte.
    const auto name = change.find(key);
    return name != change.end() && name->is_string() &&
           name->get_ref<const std::string&>() == utf8_name;
  };
  return names("debtor") || names("creditor");
}

}  // namespace zachet::ledger
