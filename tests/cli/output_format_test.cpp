// Every report in every machine format, read back by a parser: the header
// names the fields, every record has them, json ends with its summary.
#include "cli/output_format.h"

#include <csv.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/command_line.h"
#include "files/file_layer.h"
#include "files/system_calls.h"
#include "support/captured_command.h"
#include "support/fact_text.h"
#include "support/scratch_dir.h"
#include "text/cp866.h"

namespace zachet::cli {
namespace {

using Json = nlohmann::ordered_json;
using Rows = std::vector<std::vector<std::string>>;

// Turns a name of this UTF-8 source into the ledger's CP866. value() throws for text that has no
// CP866 form, so a mistyped name fails at once.
std::string cp866_of(std::string_view utf8) {
  return text::cp866_from_utf8(utf8).value();
}

// Two equal debts of Бета, a name a spreadsheet would run, a debt to
// itself and one of 0.
std::string fixture_ledger() {
  std::string ledger;
  for (const auto& [debtor, sum, creditor] :
       std::vector<std::tuple<std::string, long, std::string>>{{"Альфа", 100, "Бета"},
                                                               {"Бета", 60, "Альфа"},
                                                               {"Бета", 60, "Альфа"},
                                                               {"=Гамма", 5, "Альфа"},
                                                               {"Альфа", 7, "Альфа"},
                                                               {"Бета", 10, "Дельта"},
                                                               {"Альфа", 20, "Дельта"},
                                                               {"=Гамма", 0, "Дельта"}})
    ledger += testing::fact_text(cp866_of(debtor), sum, cp866_of(creditor));
  return ledger;
}

// Sends the arguments through the real parser, as from a shell. argv points into the strings of
// args, so the program name is inserted before the pointers are taken and args must not change
// afterwards.
testing::CommandResult run_command(std::vector<std::string> args) {
  args.insert(args.begin(), "zachet");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  ParsedLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(parsed.kind, ParsedLine::Kind::command) << parsed.text;
  // EXPECT_EQ does not leave the function, so a line that is no command returns here, before
  // parsed.command is used, with the parser's message as its error text.
  if (parsed.kind != ParsedLine::Kind::command) return {-1, "", parsed.text};
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  return testing::run_captured([&](int out, std::FILE* errors) {
    BatchRun where{files, out, errors, 2};
    return parsed.command->run(where);
  });
}

// Undoes no escapes: a raw tab or line end inside a value shows up as an extra field or row, which
// the tests' counts catch.
Rows tsv_rows(const std::string& text) {
  Rows rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a last line without its end";
    const std::string line = text.substr(at, end - at);
    auto& row = rows.emplace_back();
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      row.push_back(line.substr(from, tab - from));
    row.push_back(line.substr(from));
    at = end + 1;
  }
  return rows;
}

// libcsv hands over one field at a time: field appends to the last row and row_end opens the next,
// so a row must exist before the first field. Empty text gives no rows.
Rows csv_rows(const std::string& text) {
  Rows rows(1);
  csv_parser parser;
  EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
  const auto field = [](void* bytes, std::size_t length, void* into) {
    static_cast<Rows*>(into)->back().emplace_back(static_cast<const char*>(bytes), length);
  };
  const auto row_end = [](int, void* into) { static_cast<Rows*>(into)->emplace_back(); };
  // csv_parse returns the bytes it took, fewer than the size where strict parsing stops at bad
  // quoting. csv_fini then fails if a quoted field was left open.
  EXPECT_EQ(csv_parse(&parser, text.data(), text.size(), field, row_end, &rows), text.size());
  EXPECT_EQ(csv_fini(&parser, field, row_end, &rows), 0);
  csv_free(&parser);
  rows.pop_back();  // the one the last row end began
  return rows;
}

std::vector<Json> json_lines(const std::string& text) {
  std::vector<Json> lines;
  // JSON writes a tab inside a string as an escape, so each record must come back as a single
  // field.
  for (const auto& row : tsv_rows(text)) {
    EXPECT_EQ(row.size(), 1u) << "a tab outside a string";
    lines.push_back(Json::parse(row.front()));
  }
  return lines;
}

// ordered_json keeps keys in the order of the text, so comparing these lists checks the order of
// the fields as well as their names.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// One report and what it must hold in tsv, csv and json. fields is both the header row and the key
// order of a json record; records leaves out the header and the summary.
struct FormatCase {
  std::vector<std::string> args;
  std::vector<std::string> fields;
  std::size_t records;
  bool chains = false;  // the last field heads the names of a chain
};

// The counts follow from fixture_ledger(). Альфа has two chains, through Бета to Дельта for 10 and
// straight to Дельта for 20, and only the second fits in two firms. clear has no row for the debt
// of 0.
const FormatCase kCases[] = {
    {{"list", "Альфа", "1000"}, {"number", "sum", "firms"}, 2, true},
    {{"list", "Альфа", "1000", "--max-firms", "2"}, {"sum", "firms"}, 1, true},
    {{"best", "Альфа", "1000"}, {"sum", "firms"}, 2, true},
    {{"firms"}, {"firm", "owes", "owed", "net", "debts"}, 4},
    // A positive debt a row; json: the three that change.
    {{"clear"}, {"line", "debtor", "creditor", "amount", "cancelled", "remaining"}, 7},
    {{"check"}, {"line", "column", "kind", "number", "text"}, 2},
};

TEST(OutputFormat, EveryReportParsesUnderItsHeader) {
  const testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", fixture_ledger());
  for (const FormatCase& c : kCases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + ' ';
    for (const char* format : {"tsv", "csv", "json"}) {
      SCOPED_TRACE(name + format);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--format", format});
      const testing::CommandResult result = run_command(args);
      // check ends with 0 too, since the fixture gives warnings but no errors.
      EXPECT_EQ(result.status, 0) << result.err;
      if (std::string_view(format) == "json") {
        const std::vector<Json> lines = json_lines(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(keys_of(lines.back()), std::vector<std::string>{"summary"});
        const std::size_t records = lines.size() - 1;
        EXPECT_EQ(records, c.args[0] == "clear" ? 3 : c.records);
        for (std::size_t i = 0; i < records; ++i) {
          EXPECT_EQ(keys_of(lines[i]), c.fields) << lines[i];
          if (c.chains) {
            EXPECT_TRUE(lines[i].at("firms").is_array()) << lines[i];
            EXPECT_TRUE(lines[i].at("sum").is_number_integer()) << lines[i];
          }
        }
        continue;
      }
      const Rows rows =
          std::string_view(format) == "csv" ? csv_rows(result.out) : tsv_rows(result.out);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), c.fields);
      EXPECT_EQ(rows.size() - 1, c.records);
      for (std::size_t i = 1; i < rows.size(); ++i) {
        if (c.chains) {
          // Each name of a chain is a field of its own, so rows run past the header: 1, 20,
          // Дельта, Альфа is four fields under three.
          EXPECT_GE(rows[i].size(), c.fields.size() + 1);  // two firms at least
        } else {
          EXPECT_EQ(rows[i].size(), c.fields.size());
        }
      }
    }
  }
}

// The values themselves: names as strings in UTF-8, numbers as numbers,
// the two equal debts told apart by their lines, csv's formula mark.
TEST(OutputFormat, RecordsHoldTheReportsValues) {
  const testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", fixture_ledger());
  const std::vector<Json> chains =
      json_lines(run_command({"list", "Альфа", "1000", "--format", "json"}).out);
  ASSERT_EQ(chains.size(), 3u);
  EXPECT_EQ(chains[0], Json::parse(R"({"number":1,"sum":20,"firms":["Дельта","Альфа"]})"));
  EXPECT_EQ(chains[2], Json::parse(R"({"summary":{"chains":2,"names":5,"more":false}})"));
  // tsv is the text under its header.
  EXPECT_EQ(run_command({"list", "Альфа", "1000", "--format", "tsv"}).out,
            "number\tsum\tfirms\n" + run_command({"list", "Альфа", "1000"}).out);

  const Rows sheet = csv_rows(run_command({"clear", "--format", "csv"}).out);
  ASSERT_EQ(sheet.size(), 8u);
  EXPECT_EQ(sheet[2], (std::vector<std::string>{"2", "Бета", "Альфа", "60", "60", "0"}));
  EXPECT_EQ(sheet[3], (std::vector<std::string>{"3", "Бета", "Альфа", "60", "40", "20"}));
  EXPECT_EQ(sheet[4], (std::vector<std::string>{"4", "'=Гамма", "Альфа", "5", "0", "5"}));
  const std::vector<Json> cleared = json_lines(run_command({"clear", "--format", "json"}).out);
  const Json& summary = cleared.back().at("summary");
  // The 7 that Альфа owes itself is left out, although it has a row: 100 + 60 + 60 + 5 + 10 + 20
  // is 255. The 200 cancelled is 100 in each direction.
  EXPECT_EQ(summary.at("total_debt"), 255);
  EXPECT_EQ(summary.at("total_cancelled"), 200);
  EXPECT_EQ(summary.at("cancelled_percent"), 78.43);  // 200 of 255: 78.431...
  // Cancelling takes the same amount from what a firm owes and from what it is owed, so the net
  // debt must not move.
  EXPECT_EQ(summary.at("net_internal_debt_before"), summary.at("net_internal_debt_after"));
  EXPECT_EQ(summary.at("firms_taking_part"), 4);
  EXPECT_EQ(summary.at("file"), "not_written");

  const std::vector<Json> problems = json_lines(run_command({"check", "--format", "json"}).out);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].at("line"), 3);
  EXPECT_EQ(problems[0].at("kind"), "warning");
  // A warning has no error number; the field is still there, as null, so that records keep the
  // same keys.
  EXPECT_TRUE(problems[0].at("number").is_null());
  EXPECT_EQ(problems[2].at("summary").at("warnings"), 2);
}

TEST(OutputFormat, TheJournalInEachFormat) {
  const testing::ScratchDir dir;
  testing::ScratchDir::write_file("db.txt", fixture_ledger());
  ASSERT_EQ(run_command({"post", "Альфа", "1000", "2"}).status, 0);
  const std::vector<std::string> fields = {"number",  "time",    "user",
                                           "command", "summary", "carried_out"};
  for (const Rows& rows : {tsv_rows(run_command({"log", "--format", "tsv"}).out),
                           csv_rows(run_command({"log", "--format", "csv"}).out)}) {
    // The header and the one post. log leaves no record of itself: the json run further down comes
    // after two others and still finds one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], fields);
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[1][3], "post");
    EXPECT_EQ(rows[1][5], "true");
  }
  const std::vector<Json> records = json_lines(run_command({"log", "--format", "json"}).out);
  ASSERT_EQ(records.size(), 1u);  // the journal's own records, no summary
  EXPECT_EQ(records[0].at("carried_out"), true);
}

TEST(OutputFormat, AFormatACommandDoesNotTakeIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"list", "A", "5", "--format", "xml"}, "--format must be text, tsv, csv or json"},
      {{"firms", "--format", "JSON"}, "--format must be tsv, text, csv or json"},
      {{"list", "A", "5", "--why", "--format", "json"}, "--why goes with --format text only"},
      {{"best", "A", "5", "--why", "--format", "csv"}, "--why goes with --format text only"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"zachet"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    // The line is parsed but not run, so no ledger is needed. Format names are matched with their
    // case, which is why JSON is refused.
    const ParsedLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.kind, ParsedLine::Kind::usage_error) << c.problem;
    EXPECT_EQ(parsed.text, c.problem);
  }
}

}  // namespace
}  // namespace zachet::cli
