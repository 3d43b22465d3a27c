/*
 * Reads one journal line into a JournalEntry from the JSON parser's events. open() and close()
 * keep the path of keys down to the current place, and value() sends each scalar by that path and
 * its own key to the field it fills. The fields may come in any order, so entry() checks that the
 * needed ones were seen and words the summary only after the parse has succeeded. An event that
 * returns false ends the parse, and the line is then no record. A reader serves one line, since
 * its state is not reset.
 */
#include "ledger/journal_entry.h"

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace zachet::ledger {

namespace {

using Json = nlohmann::ordered_json;

// Only 1 takes the singular, so none reads as "0 debts lowered".
std::string count_text(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Takes what an entry needs from the parser's events: each value is placed
// by the keys of the objects around it ("" for an element of an array).
class EntryReader final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return value(std::nullopt, true); }
  bool boolean(bool) override { return value(std::nullopt); }
  // A negative number leaves `unsigned_` as an earlier value set it, so the non-negative flag must
  // be tested before `unsigned_` is read.
  bool number_integer(number_integer_t number) override {
    if (number >= 0) unsigned_ = static_cast<std::uint64_t>(number);
    return value(std::to_string(number), false, number >= 0);
  }
  bool number_unsigned(number_unsigned_t number) override {
    unsigned_ = number;
    return value(std::to_string(number), false, true);
  }
  // A fraction is passed on without digits, so one given as "seq" or "size" is ignored and entry()
  // then finds that part unseen.
  bool number_float(number_float_t, const string_t&) override { return value(std::nullopt); }
  bool string(string_t& text) override {
    text_ = std::move(text);
    // Set only for the length of this call; left on, it would make the next number or null pass
    // for the old text.
    is_text_ = true;
    const bool taken = value(std::nullopt);
    is_text_ = false;
    return taken;
  }
  bool binary(binary_t&) override { return value(std::nullopt); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // Call it once, after the parse, as it moves the entry out. Number 0 is refused because
  // read_journal marks the lines it could not read with 0.
  std::optional<JournalEntry> entry() {
    if (!seq_ || !time_ || !user_ || !host_ || !command_ || !before_.whole() || !after_.whole() ||
        entry_.number == 0)
      return std::nullopt;
    entry_.before = std::move(before_.digest);
    entry_.after = std::move(after_.digest);
    entry_.summary = summary();
    return std::move(entry_);
  }

 private:
  // The flags are needed because an empty hash is a proper value (a null in the record, for no
  // file) and a size may be 0, so the digest itself cannot show whether its parts were seen.
  struct Digest {
    files::FileDigest digest;
    bool size = false;
    bool sha256 = false;
    bool whole() const { return size && sha256; }
  };

  bool open(bool object) {
    if (path_.empty() && !object) return false;  // a record is an object
    // The record itself is opened with an empty key, so path_[0] is "" and its fields are met at
    // depth 1. For {"before":{"size":5}} the 5 arrives with path_ {"", "before"} and key_ "size".
    path_.push_back(std::move(key_));
    key_.clear();
    return true;
  }
  bool close() {
    path_.pop_back();
    // Without this, what follows in an enclosing array would carry the last key of the object just
    // closed.
    key_.clear();
    return true;
  }
  // Needs a depth of at least 2: the size is compared first, and that keeps path_[1] within the
  // path.
  bool in(std::size_t depth, const char* first) const {
    return path_.size() == depth && path_[1] == first;
  }

  // `number`: its digits, for a number; `is_null`, `non_negative` as said.
  bool value(const std::optional<std::string>& number, bool is_null = false,
             bool non_negative = false) {
    if (path_.empty()) return false;  // a record is an object
    if (path_.size() == 1) return top_value(number, non_negative);
    // From here on the path has at least two keys, so path_[1] may be read. Other keys inside a
    // digest are passed over.
    if (path_.size() == 2 && (path_[1] == "before" || path_[1] == "after")) {
      Digest& digest = path_[1] == "before" ? before_ : after_;
      if (key_ == "size" && number && non_negative && !number->starts_with('-')) {
        digest.digest.size = unsigned_;
        digest.size = true;
      } else if (key_ == "sha256" && (is_text_ || is_null)) {
        digest.digest.sha256 = is_text_ ? text_ : std::string();
        digest.sha256 = true;
      }
      return true;
    }
    if (path_[1] == "arguments") return argument_value(number);
    // A change is an element of the array, so its path is {"", "changes", ""}. A firm is added
    // once for each change that names it; duplicates are not removed.
    if (in(3, "changes") && path_[2].empty() && is_text_ &&
        (key_ == "debtor" || key_ == "creditor"))
      entry_.firms.push_back(text_);
    return true;
  }

  // A value inside "arguments": the chain's debtor and names, the numbers
  // and texts the summary shows, the records an undo took back.
  bool argument_value(const std::optional<std::string>& number) {
    // Direct arguments are kept by key for the summary, whatever the command, as "command" itself
    // may not have been read yet. The elements of "names" and "records" lie one level deeper, at
    // depth 3.
    if (path_.size() == 2) {
      if (is_text_ && key_ == "debtor") entry_.firms.push_back(text_);
      if (is_text_) arguments_text_[key_] = text_;
      if (number) arguments_number_[key_] = *number;
    } else if (path_.size() == 3 && path_[2] == "names" && is_text_) {
      entry_.firms.push_back(text_);
    } else if (path_.size() == 3 && path_[2] == "records" && number) {
      // The first and the last number in the order of the array, not the least and the greatest.
      if (records_ == 0) first_record_ = *number;
      last_record_ = *number;
      ++records_;
    }
    return true;
  }

  // A value of the wrong type leaves its flag unset, which makes entry() refuse the record; an
  // unknown key is passed over. When a key is repeated, the later value wins.
  bool top_value(const std::optional<std::string>& number, bool non_negative) {
    auto take = [&](std::string& field, bool& seen) {
      if (!is_text_) return;
      field = text_;
      seen = true;
    };
    if (key_ == "seq" && number && non_negative) {
      entry_.number = unsigned_;
      seq_ = true;
    } else if (key_ == "time") {
      take(entry_.time, time_);
    } else if (key_ == "user") {
      take(entry_.user, user_);
    } else if (key_ == "host") {
      // The host must be there for the record to be whole, but its text is not kept.
      std::string host;
      take(host, host_);
    } else if (key_ == "command") {
      take(entry_.command, command_);
    } else if (key_ == "change_count" && number && non_negative) {
      // Taken from the record's own count, since a long change list stands in another file and
      // cannot be counted here.
      change_count_ = unsigned_;
    } else if (key_ == "changes_file" && is_text_) {
      entry_.changes_file = text_;
    }
    return true;
  }

  // A missing argument shows as "?", so it spoils one word of the summary and not the whole
  // record.
  std::string argument(const char* name) const {
    if (const auto found = arguments_number_.find(name); found != arguments_number_.end())
      return found->second;
    if (const auto found = arguments_text_.find(name); found != arguments_text_.end())
      return found->second;
    return "?";
  }

  // An undo with records [5, 4, 3] gives "took back 5 to 3", and one with [7] gives "took back 7".
  // An undo without records, like a command not named here, falls through to the plain count of
  // debts changed.
  std::string summary() const {
    const std::string& command = entry_.command;
    if (command == "post" || command == "dialogue")
      return "chain " + argument("chain") + " of " + argument("debtor") + ' ' + argument("amount") +
             ", sum " + argument("sum") + ": " +
             count_text(change_count_, "debt lowered", "debts lowered");
    if (command == "clear") return count_text(change_count_, "debt lowered", "debts lowered");
    if (command == "import")
      return "from " + argument("sheet") + ": " +
             count_text(change_count_, "debt changed", "debts changed");
    if (command == "undo" && records_ > 0)
      return "took back " + (records_ == 1 ? first_record_ : first_record_ + " to " + last_record_);
    return count_text(change_count_, "debt changed", "debts changed");
  }

  std::vector<std::string> path_;  // the keys of the open objects and arrays
  std::string key_;
  std::string text_;
  bool is_text_ = false;
  // Holds the current number only when value() was told it is not negative.
  std::uint64_t unsigned_ = 0;
  JournalEntry entry_;
  Digest before_;
  Digest after_;
  bool seq_ = false;
  bool time_ = false;
  bool user_ = false;
  bool host_ = false;
  bool command_ = false;
  std::uint64_t change_count_ = 0;
  std::map<std::string, std::string> arguments_text_;
  std::map<std::string, std::string> arguments_number_;
  std::string first_record_;
  std::string last_record_;
  std::size_t records_ = 0;
};

}  // namespace

std::optional<JournalEntry> read_entry(std::string_view line) {
  EntryReader reader;
  // The parser is strict by default, so anything but white space after the closing brace makes the
  // line no record.
  if (!Json::sax_parse(line, &reader)) return std::nullopt;
  return reader.entry();
}

}  // namespace zachet::ledger
