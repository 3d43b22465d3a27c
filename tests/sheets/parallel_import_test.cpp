#include "sheets/parallel_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "files/system_calls.h"
#include "ledger/fact_line.h"
#include "support/scratch_dir.h"

namespace zachet::sheets {
namespace {

// What an import made, as comparable text: every name by its number, every
// debt, the problems with their rows, and the notes.
struct ImportSeen {
  std::vector<std::string> names;
  std::vector<std::string> debts;
  std::vector<std::string> problems;
  std::size_t problem_count = 0;
  std::vector<std::string> replacements;
  std::vector<std::string> ignored_columns;
  friend bool operator==(const ImportSeen&, const ImportSeen&) = default;
};

ImportSeen import_seen(const CsvImport& imported) {
  ImportSeen out;
  for (std::uint32_t id = 0; id < imported.names.size(); ++id)
    out.names.emplace_back(imported.names.text(ledger::FirmId{id}));
  imported.ledger.list_debts([&](const ledger::Debt& debt) {
    out.debts.push_back(std::to_string(debt.debtor.index) + ' ' + std::to_string(debt.sum) + ' ' +
                        std::to_string(debt.creditor.index));
    return true;
  });
  for (const CsvProblem& problem : imported.problems) out.problems.push_back(problem_text(problem));
  out.problem_count = imported.problem_count;
  for (const CsvProblem& replaced : imported.replacements)
    out.replacements.push_back(problem_text(replaced));
  out.ignored_columns = imported.ignored_columns;
  return out;
}

void PrintTo(const ImportSeen& seen, std::ostream* out) {
  *out << seen.names.size() << " names, " << seen.debts.size() << " debts, " << seen.problem_count
       << " problems";
  if (!seen.problems.empty()) *out << ", the first: " << seen.problems.front();
  if (!seen.problems.empty()) *out << ", the last kept: " << seen.problems.back();
  *out << ", " << seen.replacements.size() << " replacements";
}

struct SheetCase {
  std::string csv;
  Separator separator = Separator::comma;
  bool plain_forms = false;
};

// The parallel importer fed in blocks of at most `block` bytes.
ImportSeen import_on_threads(const SheetCase& sheet, std::size_t threads, std::size_t part_size,
                             std::size_t block, std::size_t worker_names) {
  ParallelCsvImporter importer(sheet.separator, sheet.plain_forms, threads, part_size,
                               worker_names);
  // Blocks of a few bytes end parts mid-row; on long sheets they only take time.
  if (sheet.csv.size() > 8192) block = std::max<std::size_t>(block, 4096);
  std::string_view rest = sheet.csv;
  while (!rest.empty() && importer.reading()) {
    importer.feed(rest.substr(0, block));
    rest.remove_prefix(std::min(block, rest.size()));
  }
  return import_seen(importer.finish());
}

constexpr char kLineEnds[][3] = {"\r\n", "\n", "\r"};

// A sheet's row of random fields: names plain and quoted, with doubled
// quotes, export's ' before a formula-like name, characters that have
// only a plain form or none, amounts good and bad, and now and then a
// row that breaks a rule.
std::string random_sheet_row(std::mt19937& random, char s, std::size_t columns,
                             std::size_t notes_column) {
  static const char* const kNames[] = {"A",
                                       "B",
                                       "\"Q\"\"uote, \"\"x\"\"\"",
                                       "'=SUM(A1)",
                                       "\xC2\xABTrade\xC2\xBB",
                                       "\xD0\x90\xD0\xBB\xD1\x8C\xD1\x84\xD0\xB0",
                                       "\" blanks \"",
                                       "\"\"",
                                       "\xE2\x82\xAC",
                                       "long name of a firm 2026"};
  static const char* const kAmounts[] = {"5", "-32768", " 250 ", "\"7\"",
                                         "x", "300,00", "99999", ""};
  static const char* const kNotes[] = {"", "note", "\"two\r\nlines\"", "\"one\nand \"\"two\"\"\"",
                                       "\"\r\r\n\n\""};
  std::string row;
  const std::size_t fields = random() % 30 == 0 ? columns + 1 - random() % 3 : columns;
  for (std::size_t f = 0; f < fields; ++f) {
    if (f > 0) row += s;
    if (f == notes_column || f >= columns) {
      row += kNotes[random() % std::size(kNotes)];
    } else if (f == 1) {
      row += random() % 3 == 0 ? kAmounts[random() % std::size(kAmounts)] : "12";
    } else {
      row += kNames[random() % (random() % 4 == 0 ? std::size(kNames) : 3)];
    }
  }
  if (random() % 150 == 0) row += "\"x";  // a quote out of place, or a quoted field left open
  return row;
}

// A random sheet: a header in one of the forms (with an ignored column, or
// none at all), blank rows and rows of empty fields, one kind of line end
// or a mix of them, now and then a byte-order mark.
SheetCase random_sheet(std::mt19937& random) {
  static const Separator kSeparators[] = {Separator::comma, Separator::semicolon, Separator::tab};
  SheetCase sheet;
  sheet.separator = kSeparators[random() % std::size(kSeparators)];
  sheet.plain_forms = random() % 2 == 0;
  const char s = static_cast<char>(sheet.separator);
  const std::size_t line_end = random() % 4;  // 3: a mix
  const auto end_row = [&] { sheet.csv += kLineEnds[line_end == 3 ? random() % 3 : line_end]; };
  if (random() % 4 == 0) sheet.csv += "\xEF\xBB\xBF";
  if (random() % 5 == 0) end_row();
  const bool notes = random() % 2 == 0;
  const std::size_t columns = notes ? 4 : 3;
  const std::size_t header = random() % 12;
  if (header == 0) {
    sheet.csv += "who;what";  // no header row
  } else {
    // Field by field: g++ 12 warns wrongly on a chain of string temporaries.
    const std::vector<std::string_view> fields =
        notes ? std::vector<std::string_view>{"debtor", "amount", "creditor", "\"notes\r\n\""}
              : std::vector<std::string_view>{"Debtor", " amount ", "CREDITOR"};
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0) sheet.csv += s;
      sheet.csv += fields[f];
    }
  }
  end_row();
  const std::size_t rows = random() % 60;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t kind = random() % 20;
    if (kind == 0) {
      // A blank row.
    } else if (kind == 1) {
      sheet.csv += std::string(columns - 1, s);
    } else {
      sheet.csv += random_sheet_row(random, s, columns, notes ? 3 : columns);
    }
    if (r + 1 < rows || random() % 3 != 0) end_row();  // the last row may lack its end
  }
  return sheet;
}

// Sheets made to break the cutting: a quote out of place early and late,
// fields too long before and after the cut, rows longer than a part may
// hold, more problems than are kept, a line end inside quotes at every place.
std::vector<SheetCase> hostile_sheets() {
  // Built by appending: g++ 12 warns wrongly on "literal" + std::string&&.
  const auto joined = [](std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
  };
  const std::string header = "debtor,amount,creditor\r\n";
  std::string good;
  for (int i = 0; i < 300; ++i)
    good += joined({"\"F", std::to_string(i % 37), "\",", std::to_string(i), ",G",
                    std::to_string(i % 11), "\r\n"});
  std::string bad;
  for (int i = 0; i < 150; ++i) bad += joined({"A,x", std::to_string(i), ",B\n"});
  const std::size_t longest = 3 * ledger::kLineBufferSize;
  const std::string too_long = joined({"\"", std::string(longest + 1, 'y'), "\""});
  std::string many_fields;  // a row no part may hold
  while (many_fields.size() < 9 * longest) many_fields += "ab,";
  return {
      {""},
      {"\xEF\xBB\xBF"},
      {header},
      {"\xEF\xBB\xBF" + header + good},
      {header + good + "A\"x,5,B\r\n" + good},
      {header + "A,5,\"B\r\n" + good},  // left open to the end
      {header + "\"A\"x,5,B\r\n" + good + bad},
      {header + good + good + good + "\"A\" ,5,B\n" + bad},
      {header + bad + good + bad},
      {header + good + too_long + ",5,B\r\n" + good},
      {header + good + "A,5," + std::string(longest + 1, 'z')},
      {header + good + many_fields + "\r\n" + bad},
      {header + good + "A,5,\"" + std::string(9 * longest, 'q')},
      {"debtor,amount,creditor,\"n\no\rt\r\ne\"\r\n" +
       [] {
         std::string rows;
         for (int i = 0; i < 200; ++i) {
           rows += 'A';
           rows += std::to_string(i % 9);
           rows += ",1,B,\"x\r\n\r\ny";
           rows.append(static_cast<std::size_t>(i % 3), '\n');
           rows += "\"\r\n";
         }
         return rows;
       }()},
      {"\r\n\r\n\n" + header + "\r\r\n\n" + good},
      {"debtor;amount;creditor\r\n" + good, Separator::semicolon},
      {"debtor\tamount\tcreditor\n\"A\t1\"\t5\tB\n" + good, Separator::tab},
      {"id,debtor,notes,amount,creditor,\n" +
           [] {
             std::string rows;
             for (int i = 0; i < 100; ++i) {
               rows += std::to_string(i);
               rows +=
                   ",\xC2\xAB"
                   "D";
               rows += std::to_string(i % 5);
               rows += "\xC2\xBB,\"a,\"\"b\"\"\n\",-";
               rows += std::to_string(i);
               rows += ",C,\n";
             }
             return rows;
           }(),
       Separator::comma, true},
      {header + "A\nB\r\n"},                              // one field a row
      {"who,what,when,where\r\n,,,x\r\n,,,\r\n" + good},  // no header, rows past its columns
      // A header row too short to be parsed at once, and a row begun with it.
      {joined({"A\n\xE2\x82\xAC,+5,\"x\r\ny\",B\n", good})},
      // Blocks of 64 bytes with a row end in every byte, then a row whose number shows.
      {joined({header, std::string(200, '\n'), "\r\n\r\n\r\r\r", "A,x,B\n", good})},
      // A header whose quoted field ends rows where blocks end: the lead reads it alone.
      {"\"a \"\"note\"\"\r\nof,\r\ntwo lines\",debtor,amount,creditor\r" +
       [] {
         std::string rows;
         for (int i = 0; i < 120; ++i)
           rows += "\nn" + std::to_string(i) + ",F" + std::to_string(i % 7) + "," +
                   std::to_string(i) + ",G\r";
         return rows;
       }()},
  };
}

std::vector<SheetCase> every_sheet() {
  std::vector<SheetCase> all = hostile_sheets();
  std::mt19937 random(27);
  for (int i = 0; i < 40; ++i) all.push_back(random_sheet(random));
  return all;
}

// Threads (0: the calling thread alone), part sizes, blocks fed and the
// names a worker keeps: parts of a byte hold the rows of one block, blocks
// of a few bytes end rows and quoted fields everywhere, workers that keep
// two names start afresh often.
struct SheetSplit {
  std::size_t threads;
  std::size_t part_size;
  std::size_t block;
  std::size_t worker_names = kMostImportWorkerNames;
};
constexpr SheetSplit kSheetSplits[] = {
    {2, 1, 3, 2}, {7, 64, 5}, {1, 1, 7}, {0, 16, 2}, {7, 1, 1 << 16}};

TEST(ParallelImport, GivesWhatOneThreadGives) {
  for (const SheetCase& sheet : every_sheet()) {
    const ImportSeen expected =
        import_seen(import_csv(sheet.csv, sheet.separator, sheet.plain_forms));
    for (const SheetSplit& split : kSheetSplits)
      ASSERT_EQ(
          import_on_threads(sheet, split.threads, split.part_size, split.block, split.worker_names),
          expected)
          << split.threads << " threads, parts of " << split.part_size << ", blocks of "
          << split.block << ", on: " << sheet.csv.substr(0, 300);
  }
}

TEST(ParallelImport, NumbersRowsAsASpreadsheetDoes) {
  // A quoted field's line ends belong to its row; a CR LF is one line end.
  const std::string csv =
      "debtor,amount,creditor,notes\r\n\"A\",1,B,\"one\r\ntwo\nthree\"\r\n\r\n"
      "A,x,B,\"\n\"\nA,1,B\r";
  for (const SheetSplit& split : kSheetSplits) {
    const ImportSeen seen =
        import_on_threads({csv}, split.threads, split.part_size, split.block, split.worker_names);
    EXPECT_EQ(seen.problems,
              (std::vector<std::string>{
                  "row 4: the amount is not a whole number (an optional - and digits)",
                  "row 5: 3 fields: a field is missing (the header has 4)"}))
        << split.threads << " threads, parts of " << split.part_size;
  }
}

// The file as import reads it, on one thread and on three: a sheet of many
// parts in Windows-1251, decoded block by block.
TEST(ParallelImport, ReadsAFileOnThreadsAsOnOne) {
  testing::ScratchDir dir;
  std::string sheet =
      "\xE4\xEE\xEB\xE6\xED\xE8\xEA;\xF1\xF3\xEC\xEC\xE0;"
      "\xEA\xF0\xE5\xE4\xE8\xF2\xEE\xF0\r\n";  // должник;сумма;кредитор
  for (int i = 0; sheet.size() < 3 * (1 << 16); ++i)
    for (const std::string& piece :
         {std::string("\"\xC0\xEB\xFC\xF4\xE0 "), std::to_string(i % 700), std::string("\";"),
          std::to_string(i % 900), std::string(";\xC1\xE5\xF2\xE0 "), std::to_string(i % 13),
          std::string("\r\n")})
      sheet += piece;
  testing::ScratchDir::write_file("sheet.csv", sheet);
  files::PosixSystemCalls calls;
  files::FileLayer files(calls, nullptr);
  SheetReading reading;
  reading.separator = Separator::semicolon;
  const CsvImport one = import_csv_file(files, "sheet.csv", reading);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.encoding, text::Encoding::windows_1251);
  reading.threads = 3;
  reading.part_size = 1 << 12;
  const CsvImport three = import_csv_file(files, "sheet.csv", reading);
  EXPECT_EQ(import_seen(three), import_seen(one));
  EXPECT_EQ(three.encoding, one.encoding);
  EXPECT_GT(one.ledger.size(), 4000u);
}

}  // namespace
}  // namespace zachet::sheets
