/*
 * Turns a typed --format into an output format and builds the text of records as tsv rows, csv
 * rows or JSON lines. A caller gets a writer from make(), then for each record sends values in the
 * order of the field names and closes it with end(). The formats share one field counter in the
 * base class, which decides whether a separator or an opening brace is due and, in JSON, which key
 * comes next. Firm names pass through a cache there, filled by each format's own field_of().
 */
#include "cli/output_format.h"

#include <csv.h>

#include <utility>

#include "base/decimal.h"
#include "sheets/csv_format.h"
#include "text/cp866.h"

namespace zachet::cli {

namespace {

using Json = nlohmann::ordered_json;

// Names and the other texts are UTF-8 already; a stray byte (a message
// file's text) becomes U+FFFD rather than ending the report.
std::string json_string(std::string_view utf8) {
  return Json(std::string(utf8)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// csv as export writes a sheet: every name quoted, one that a spreadsheet
// would run as a formula marked as text with a '.
std::string csv_field(std::string_view utf8) {
  // The mark joins the value before quoting, so it ends up inside the quotes.
  std::string marked;
  if (sheets::needs_text_mark(utf8)) marked += sheets::kTextMark;
  marked += utf8;
  // Every byte a quote doubled, and the two around it: the most it can need.
  std::string field(2 * marked.size() + 2, '\0');
  // csv_write returns the length it needs, and the buffer is cut to that: a"b has 3 bytes, gets a
  // buffer of 8 and becomes "a""b", 6 bytes.
  field.resize(csv_write(field.data(), field.size(), marked.data(), marked.size()));
  return field;
}

// A row a record: tsv (tabs, texts as they are, LF ends) or csv (commas,
// texts quoted, CR LF ends).
class RowWriter final : public RecordWriter {
 public:
  RowWriter(std::vector<std::string_view> fields, const ledger::FirmNames& names, bool csv)
      : RecordWriter(std::move(fields), names),
        separator_(csv ? ',' : '\t'),
        line_end_(csv ? "\r\n" : "\n"),
        csv_(csv) {}

  void header(std::string& out) const override {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i != 0) out += separator_;
      // Names go out unquoted even in csv, so they must hold no separator, quote or line end.
      out += fields_[i];
    }
    out += line_end_;
  }
  void text(std::string& out, std::string_view utf8) override {
    separate(out);
    out += field_of(utf8);
  }
  void number(std::string& out, std::int64_t value) override {
    separate(out);
    base::append_decimal(out, value);
  }
  // Counts the field though it writes no value: 5, none, 7 gives two separators in a row between 5
  // and 7.
  void none(std::string& out) override { separate(out); }
  void firm(std::string& out, ledger::FirmId firm) override {
    separate(out);
    out += firm_field(firm);
  }
  void chain(std::string& out, std::span<const ledger::FirmId> path) override {
    separate(out);
    // Counts down, testing before the decrement, so an empty path ends at once and leaves an empty
    // field. A path A, B, C is written C, B, A; the whole chain counts as one field, so a row can
    // have more columns than the header.
    for (std::size_t i = path.size(); i-- > 0;) {
      out += firm_field(path[i]);
      if (i != 0) out += separator_;
    }
  }
  void end(std::string& out) override {
    out += line_end_;
    end_record();
  }
  void summary(std::string&, const Json&) const override {}

 private:
  std::string field_of(std::string_view utf8) const override {
    return csv_ ? csv_field(utf8) : std::string(utf8);
  }
  void separate(std::string& out) {
    // The test must come before next_field(), which moves the counter off zero.
    if (!first_field()) out += separator_;
    next_field();
  }

  char separator_;
  std::string_view line_end_;
  bool csv_;
};

// Each record is one object on its own line; its opening brace comes with the first key, so a
// record needs at least one field before end().
class JsonWriter final : public RecordWriter {
 public:
  using RecordWriter::RecordWriter;

  void header(std::string&) const override {}
  void text(std::string& out, std::string_view utf8) override {
    key(out);
    out += json_string(utf8);
  }
  void number(std::string& out, std::int64_t value) override {
    key(out);
    base::append_decimal(out, value);
  }
  void none(std::string& out) override {
    key(out);
    out += "null";
  }
  void firm(std::string& out, ledger::FirmId firm) override {
    key(out);
    out += firm_field(firm);
  }
  void chain(std::string& out, std::span<const ledger::FirmId> path) override {
    key(out);
    out += '[';
    for (std::size_t i = path.size(); i-- > 0;) {
      out += firm_field(path[i]);
      if (i != 0) out += ',';
    }
    out += ']';
  }
  void end(std::string& out) override {
    out += "}\n";
    end_record();
  }
  void summary(std::string& out, const Json& summary) const override {
    out += "{\"summary\":";
    out += summary.dump(-1, ' ', false, Json::error_handler_t::replace);
    out += "}\n";
  }

 private:
  std::string field_of(std::string_view utf8) const override { return json_string(utf8); }
  void key(std::string& out) {
    out += first_field() ? "{\"" : ",\"";
    // The key is not escaped, so field names must be plain text that JSON takes as it stands.
    out += next_field();
    out += "\":";
  }
};

}  // namespace

void FormatOption::define(CommandOptions& options, std::vector<std::string> formats) {
  formats_ = std::move(formats);
  option_ = options.completes(options.app().add_option("--format", typed_),
                              {Completion::Kind::words, formats_});
}

// Needs define() first, which sets the option. An empty result means success; for an unknown word
// the loop runs through and has built the whole list, as in "text, tsv, csv or json".
std::string FormatOption::take(OutputFormat& format) const {
  if (option_->count() == 0) return {};
  std::string all;
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    if (typed_ == formats_[i]) {
      const std::string_view name = typed_;
      // Whatever is not matched by name here counts as json, so a new format in the list needs its
      // own case.
      format = name == "text"  ? OutputFormat::text
               : name == "tsv" ? OutputFormat::tsv
               : name == "csv" ? OutputFormat::csv
                               : OutputFormat::json;
      return {};
    }
    all += i == 0 ? "" : i + 1 == formats_.size() ? " or " : ", ";
    all += formats_[i];
  }
  return "--format must be " + all;
}

RecordWriter::RecordWriter(std::vector<std::string_view> fields, const ledger::FirmNames& names)
    : fields_(std::move(fields)),
      names_(names),
      firm_fields_(names.size()),
      made_(names.size(), false) {}

std::unique_ptr<RecordWriter> RecordWriter::make(OutputFormat format,
                                                 std::vector<std::string_view> fields,
                                                 const ledger::FirmNames& names) {
  switch (format) {
    case OutputFormat::tsv:
    case OutputFormat::csv:
      return std::make_unique<RowWriter>(std::move(fields), names, format == OutputFormat::csv);
    case OutputFormat::json:
      return std::make_unique<JsonWriter>(std::move(fields), names);
    case OutputFormat::text:
      break;
  }
  return nullptr;
}

// Converted on first use, since field_of() is virtual and can't be called from the base
// constructor. The cache never changes size, so a returned view stays good as long as the writer
// lives.
std::string_view RecordWriter::firm_field(ledger::FirmId firm) {
  if (!made_[firm.index]) {
    firm_fields_[firm.index] = field_of(text::utf8_from_cp866(names_.text(firm)));
    made_[firm.index] = true;
  }
  return firm_fields_[firm.index];
}

// Past the last name it gives an empty one but still counts.
std::string_view RecordWriter::next_field() {
  const std::string_view name = field_ < fields_.size() ? fields_[field_] : "";
  ++field_;
  return name;
}

}  // namespace zachet::cli
