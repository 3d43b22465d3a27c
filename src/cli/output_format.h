#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "ledger/firm_names.h"

namespace zachet::cli {

// How a command writes its report: for people, or as records for programs.
enum class OutputFormat {
  text,  // the command's own lines
  tsv,   // a header row, then a row per record; fields separated by tabs
  csv,   // the same rows quoted through libcsv, CR LF ends, as export writes
  json,  // JSON Lines: an object per record, then {"summary":{...}}
};

// --format FORMAT, of the formats a command takes; the format it is given
// stays as it was when the option is not.
class FormatOption {
 public:
  void define(CommandOptions& options,
              std::vector<std::string> formats = {"text", "tsv", "csv", "json"});
  // Into `format`, or what is wrong with the typed one.
  std::string take(OutputFormat& format) const;

 private:
  std::vector<std::string> formats_;
  std::string typed_;
  CLI::Option* option_ = nullptr;
};

// Records written in tsv, csv or json, field by field in the order of
// `fields` (the header's names, the JSON keys), each record ended by end().
// A chain's firms come last in a record: a JSON array, or a field per firm
// at the end of a row, under the header's last name. Names are UTF-8, each
// firm's made once (control bytes as glyphs, so no name breaks a row).
// Everything is appended to the caller's text, which may write it out
// between records: the writer keeps nothing but the names.
class RecordWriter {
 public:
  // Nothing for text. `names` must outlive the writer.
  static std::unique_ptr<RecordWriter> make(OutputFormat format,
                                            std::vector<std::string_view> fields,
                                            const ledger::FirmNames& names);
  RecordWriter(std::vector<std::string_view> fields, const ledger::FirmNames& names);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  virtual ~RecordWriter() = default;

  // The header row; nothing in json.
  virtual void header(std::string& out) const = 0;
  virtual void text(std::string& out, std::string_view utf8) = 0;
  virtual void number(std::string& out, std::int64_t value) = 0;
  // A field with nothing in it: empty in a row, null in json.
  virtual void none(std::string& out) = 0;
  virtual void firm(std::string& out, ledger::FirmId firm) = 0;
  // The firms of a chain from its front (the firm reached last) back to its
  // first debtor; `path` runs from the first debtor on.
  virtual void chain(std::string& out, std::span<const ledger::FirmId> path) = 0;
  virtual void end(std::string& out) = 0;
  // The last line of json, {"summary":`summary`}; nothing in a row format.
  virtual void summary(std::string& out, const nlohmann::ordered_json& summary) const = 0;

 protected:
  // Each firm's field as this format writes it, made the first time.
  std::string_view firm_field(ledger::FirmId firm);
  // The next field's name, counted on.
  std::string_view next_field();
  bool first_field() const { return field_ == 0; }
  void end_record() { field_ = 0; }
  virtual std::string field_of(std::string_view utf8) const = 0;

  std::vector<std::string_view> fields_;

 private:
  const ledger::FirmNames& names_;
  std::vector<std::string> firm_fields_;
  std::vector<bool> made_;
  std::size_t field_ = 0;
};

}  // namespace zachet::cli
