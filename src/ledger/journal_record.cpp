#include "ledger/journal_record.h"

#include "text/cp866.h"

namespace zachet::ledger {

namespace {

using json = nlohmann::ordered_json;

json digest_json(const files::FileDigest& digest) {
  json out = json::object();
  out["size"] = digest.size;
  out["sha256"] = digest.sha256.empty() ? json(nullptr) : json(digest.sha256);
  return out;
}

std::optional<files::FileDigest> parse_digest(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto size = value.find("size");
  const auto sha = value.find("sha256");
  if (size == value.end() || !size->is_number_unsigned() || sha == value.end()) return std::nullopt;
  files::FileDigest digest{size->get<std::uint64_t>(), {}};
  if (sha->is_string()) {
    digest.sha256 = sha->get<std::string>();
  } else if (!sha->is_null()) {
    return std::nullopt;
  }
  return digest;
}

json optional_sum(const std::optional<amount>& sum) {
  return sum ? json(*sum) : json(nullptr);
}

// A string member, or nullopt.
std::optional<std::string> text_of(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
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
  if (record.changes_file.empty()) {
    out["changes"] = record.changes;
  } else {
    out["changes_file"] = record.changes_file;
  }
  // A user or host name that is no UTF-8 is shown with U+FFFD, never raw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<JournalRecord> parse_record(std::string_view line) {
  json value = json::parse(line, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  JournalRecord record;
  const auto seq = value.find("seq");
  if (seq == value.end() || !seq->is_number_unsigned()) return std::nullopt;
  record.number = seq->get<std::uint64_t>();
  auto time = text_of(value, "time");
  auto user = text_of(value, "user");
  auto host = text_of(value, "host");
  auto command = text_of(value, "command");
  if (!time || !user || !host || !command) return std::nullopt;
  record.time = std::move(*time);
  record.user = std::move(*user);
  record.host = std::move(*host);
  record.command = std::move(*command);
  const auto before = value.find("before");
  const auto after = value.find("after");
  if (before == value.end() || after == value.end()) return std::nullopt;
  auto before_digest = parse_digest(*before);
  auto after_digest = parse_digest(*after);
  if (!before_digest || !after_digest) return std::nullopt;
  record.before = std::move(*before_digest);
  record.after = std::move(*after_digest);
  if (const auto arguments = value.find("arguments");
      arguments != value.end() && arguments->is_object())
    record.arguments = std::move(*arguments);
  if (const auto count = value.find("change_count");
      count != value.end() && count->is_number_unsigned())
    record.change_count = count->get<std::size_t>();
  if (const auto changes = value.find("changes"); changes != value.end() && changes->is_array())
    record.changes = std::move(*changes);
  if (auto file = text_of(value, "changes_file")) record.changes_file = std::move(*file);
  return record;
}

bool change_names_firm(const json& change, std::string_view utf8_name) {
  if (!change.is_object()) return false;
  auto names = [&](const char* key) {
    const auto name = change.find(key);
    return name != change.end() && name->is_string() &&
           name->get_ref<const std::string&>() == utf8_name;
  };
  return names("debtor") || names("creditor");
}

namespace {

std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string number_of(const json& value) {
  return value.is_number() ? value.dump() : "?";
}

std::string text_in(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "?";
}

std::string number_in(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? number_of(*found) : "?";
}

}  // namespace

std::string record_summary(const JournalRecord& record) {
  const json& arguments = record.arguments;
  const std::size_t debts = record.change_count;
  if (record.command == "post" || record.command == "dialogue")
    return "chain " + number_in(arguments, "chain") + " of " + text_in(arguments, "debtor") + ' ' +
           number_in(arguments, "amount") + ", sum " + number_in(arguments, "sum") + ": " +
           count_text(debts, "debt lowered", "debts lowered");
  if (record.command == "clear") return count_text(debts, "debt lowered", "debts lowered");
  if (record.command == "import")
    return "from " + text_in(arguments, "sheet") + ": " +
           count_text(debts, "debt changed", "debts changed");
  if (record.command == "undo") {
    const auto undid = arguments.find("records");
    if (undid != arguments.end() && undid->is_array() && !undid->empty())
      return "took back " + (undid->size() == 1
                                 ? number_of(undid->front())
                                 : number_of(undid->front()) + " to " + number_of(undid->back()));
  }
  return count_text(debts, "debt changed", "debts changed");
}

std::vector<std::string> record_firms(const JournalRecord& record) {
  std::vector<std::string> firms;
  auto add = [&](const json& name) {
    if (name.is_string()) firms.push_back(name.get<std::string>());
  };
  for (const json& change : record.changes) {
    if (!change.is_object()) continue;
    for (const char* key : {"debtor", "creditor"})
      if (const auto name = change.find(key); name != change.end()) add(*name);
  }
  if (const auto debtor = record.arguments.find("debtor"); debtor != record.arguments.end())
    add(*debtor);
  if (const auto names = record.arguments.find("names");
      names != record.arguments.end() && names->is_array())
    for (const json& name : *names) add(name);
  return firms;
}

}  // namespace zachet::ledger
