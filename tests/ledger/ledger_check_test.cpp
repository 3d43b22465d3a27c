/*
 * Holds the ledger check to a table of broken and odd files, and to the loader and the save it
 * speaks for. findings turns a result into short texts, errors first and then warnings, so that a
 * whole result is compared as one list. The same table runs through check_ledger_bytes alone and
 * then against FactLoader and fact_file_bytes, which must agree on where a load stops and which
 * lines a save would write too long. The last test feeds a LedgerCheck in random blocks and
 * expects the findings of the whole file.
 */
#include "ledger/ledger_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ledger/fact_file.h"
#include "support/console_fixture.h"
#include "support/error_number.h"

namespace zachet::ledger {
namespace {

using testing::cp;

std::string hint_name(ErrorHint hint) {
  // There is no default: a hint without a name here falls through to " ?" and fails the comparison
  // instead of passing unseen. Each name starts with a blank, as it follows the error number
  // directly.
  switch (hint) {
    case ErrorHint::none:
      return "";
    case ErrorHint::blank_line:
      return " blank";
    case ErrorHint::ctrl_z_line:
      return " ctrl-z";
    case ErrorHint::byte_order_mark:
      return " bom";
    case ErrorHint::line_too_long:
      return " too long";
    case ErrorHint::too_long_to_save:
      return " too long to save";
  }
  return " ?";
}

// Each finding as "LINE:COLUMN what", errors first, as the command prints them.
std::vector<std::string> findings(const CheckedBytes& checked) {
  std::vector<std::string> out;
  const auto at = [](std::size_t line, std::size_t column) {
    return std::to_string(line) + ":" + std::to_string(column) + " ";
  };
  for (const LineError& e : checked.errors)
    out.push_back(at(e.line, e.column) + std::to_string(e.number) + hint_name(e.hint) +
                  (e.saved_length > 0 ? " " + std::to_string(e.saved_length) : ""));
  for (const LineWarning& w : checked.warnings) {
    std::string text = at(w.line, w.column);
    // Warnings hold firm numbers, not texts, so they can only be read with the names of the same
    // check.
    const auto name = [&](FirmId f) { return std::string(checked.names.text(f)); };
    switch (w.kind) {
      case WarningKind::text_after_fact:
        text += "text after";
        break;
      case WarningKind::looks_like_utf8:
        text += "utf-8";
        break;
      case WarningKind::looks_like_windows_1251:
        text += "windows-1251";
        break;
      case WarningKind::looks_like_koi8_r:
        text += "koi8-r";
        break;
      case WarningKind::looks_like_windows_1251_or_koi8_r:
        text += "windows-1251 or koi8-r";
        break;
      case WarningKind::self_debt:
        text += "self " + name(w.firm);
        break;
      case WarningKind::same_debt_twice:
        text += "twice, first " + std::to_string(w.other_line);
        break;
      case WarningKind::similar_names:
        text += "'" + name(w.firm) + "' like '" + name(w.other_firm) + "' of " +
                std::to_string(w.other_line);
        break;
    }
    out.push_back(text);
  }
  return out;
}

// The amount is text and the names go in as they stand, so a case can write blanks or a sign; a
// quote or backslash inside a name must come already escaped. The debtor's name starts at column
// 9.
std::string fact(std::string_view debtor, std::string_view sum, std::string_view creditor) {
  return "db_dan(\"" + std::string(debtor) + "\"," + std::string(sum) + ",\"" +
         std::string(creditor) + "\")\r\n";
}

const std::string kGood = fact("A", "5", "B");

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// db_dan("A",5,"xx…x") with `length` bytes in all, before `end`.
std::string long_fact(std::size_t length, std::string_view end) {
  // The frame takes 16 bytes, 14 before the x's and 2 after, so length must be at least 16: the
  // subtraction is unsigned and would wrap.
  return "db_dan(\"A\",5,\"" + std::string(length - 16, 'x') + "\")" + std::string(end);
}

struct CheckCase {
  const char* what;
  std::string file;
  std::vector<std::string> findings;
};

// Every problem the check knows, each with its line and column.
const std::vector<CheckCase>& check_cases() {
  // The expected lengths follow from a buffer of 43800 bytes, line end included. A line of 43799
  // bytes and LF alone fits, but a save adds CR and makes 43801. The lone backslashes take 29218
  // bytes in the file, yet 14600 pieces of three bytes with 18 around them make 43818 once saved.
  // The other way round, three blanks and three zeros dropped outweigh the CR added, so 43800
  // bytes are saved as 43795.
  static const std::vector<CheckCase> cases = {
      {"a clean ledger", kGood + fact("B", "7", "C"), {}},
      {"an empty file", "", {}},
      {"not db_dan", kGood + "cep(\"A\",5)\r\n", {"2:1 1107"}},
      {"a blank after db_dan", kGood + "db_dan (\"A\",5,\"B\")\r\n", {"2:7 1107"}},
      {"db_dan cut short", "db_da(\"A\",5,\"B\")\r\n", {"1:6 1107"}},
      {"no parenthesis", "db_dan\r\n", {"1:7 1108"}},
      {"a name without its quote", "db_dan(A,5,\"B\")\r\n", {"1:8 1103"}},
      {"a zero byte in a name", std::string("db_dan(\"A\0B\",5,\"C\")\n", 20), {"1:10 1103"}},
      {"a plus sign", "db_dan(\"A\",+5,\"B\")\r\n", {"1:12 1101"}},
      {"an amount out of range after blanks", "db_dan(\"A\",  32768,\"B\")\r\n", {"1:14 1101"}},
      {"a blank after the amount", "db_dan(\"A\",5 ,\"B\")\r\n", {"1:13 1109"}},
      {"two arguments", "db_dan(\"A\",5)\r\n", {"1:13 1109"}},
      {"the closing quote missing", "db_dan(\"A\",5,\"B)\r\n", {"1:17 1109"}},
      {"a line too long, then a good one",
       fact("A", "5", std::string(kLineBufferSize, 'x')) + kGood,
       {"1:43801 1003 too long"}},
      {"the longest last line without its line end loads, but a save adds CR LF",
       long_fact(kLineBufferSize, ""),
       {"1:1 2001 too long to save 43802"}},
      {"a byte more", long_fact(kLineBufferSize + 1, ""), {"1:43801 1003 too long"}},
      {"the longest line a save writes", kGood + long_fact(kLineBufferSize - 2, "\r\n"), {}},
      {"the longest line with LF alone loads, but a save writes CR LF",
       kGood + long_fact(kLineBufferSize - 1, "\n") + kGood,
       {"2:1 2001 too long to save 43801", "3:1 twice, first 1"}},
      {"a byte less with LF alone", long_fact(kLineBufferSize - 2, "\n"), {}},
      {"a line no save can write before the one the load stops at",
       long_fact(kLineBufferSize - 1, "\n") + "bad\n",
       {"1:1 2001 too long to save 43801", "2:1 1107"}},
      {"lone backslashes, which a save doubles",
       "db_dan(\"" + repeated("\\a", 14'600) + "\",5,\"B\")\r\n",
       {"1:1 2001 too long to save 43818"}},
      {"blanks before the amount and leading zeros a save drops",
       "db_dan(\"A\",   -0005,\"" + std::string(kLineBufferSize - 24, 'x') + "\")\n",
       {}},
      {"a blank line in the middle",
       kGood + "\r\n" + kGood,
       {"2:1 1107 blank", "3:1 twice, first 1"}},
      {"blanks only at the end", kGood + "  \r\n", {"2:1 1107 blank"}},
      {"a final Ctrl-Z line", kGood + "\x1A", {"2:1 1107 ctrl-z"}},
      {"a byte-order mark", std::string("\xEF\xBB\xBF") + kGood, {"1:1 1107 bom"}},
      {"a byte-order mark before UTF-8 names",
       std::string("\xEF\xBB\xBF") + fact("Альфа", "5", "Бета"),
       {"1:1 1107 bom", "1:12 utf-8"}},
      {"every error is reported, not just the first",
       std::string("x\r\n") + kGood + "db_dan(\"A\",x,\"B\")\r\n",
       {"1:1 1107", "3:12 1101"}},
      {"text after the parenthesis", "db_dan(\"A\",5,\"B\")  % paid\r\n", {"1:20 text after"}},
      {"blanks after the parenthesis are nothing", "db_dan(\"A\",5,\"B\")  \r\n", {}},
      {"text after a name with escapes", "db_dan(\"A\",5,\"B\\\"\")x\r\n", {"1:20 text after"}},
      {"a self debt", kGood + fact("C", "5", "C"), {"2:15 self C"}},
      {"the same debt three times",
       kGood + fact("B", "5", "A") + kGood + kGood,
       {"3:1 twice, first 1", "4:1 twice, first 1"}},
      {"the same pair with another amount is no repeat", kGood + fact("A", "6", "B"), {}},
      {"names that differ in case", kGood + fact("a", "5", "C"), {"2:9 'a' like 'A' of 1"}},
      {"Cyrillic case, yo and blanks at the ends",
       fact(cp("Ёлка"), "5", cp("Бета")) + fact(cp(" елка "), "5", cp("бета")),
       {"2:9 '" + cp(" елка ") + "' like '" + cp("Ёлка") + "' of 1",
        "2:20 '" + cp("бета") + "' like '" + cp("Бета") + "' of 1"}},
      {"the creditor's column, after blanks before the amount",
       kGood + fact("C", "  1", "b"),
       {"2:17 'b' like 'B' of 1"}},
      {"the creditor's column, after escapes", fact("C\\\\", "1", "C\\\\"), {"1:17 self C\\"}},
      {"names in UTF-8", fact("Альфа", "5", "Бета"), {"1:9 utf-8"}},
      {"names in Windows-1251",
       "db_dan(\"\xC0\xEB\xFC\xF4\xE0\",5,\"\xC1\xE5\xF2\xE0\")\r\n",
       {"1:9 windows-1251"}},
      {"names in code page 866", fact(cp("Альфа"), "5", cp("Бета")), {}},
  };
  return cases;
}

TEST(LedgerCheck, ReportsEveryProblemWithItsLineAndColumn) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.what);
    // Columns count bytes as they stand in the file, escapes and blanks included: where both names
    // are a C and an escaped backslash, the creditor's name starts at 17, though each name loads
    // as two characters.
    EXPECT_EQ(findings(check_ledger_bytes(c.file)), c.findings);
  }
}

// The check and the loader agree on every case: whether the file loads, and
// where and why the loader stops.
TEST(LedgerCheck, AgreesWithTheLoader) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.what);
    const CheckedBytes checked = check_ledger_bytes(c.file);
    FirmNames names;
    DebtLedger ledger;
    FactLoader loader(names, ledger);
    // Feeding may already stop at an error; finish is asked only if it did not, so error keeps the
    // first one. Zero stands for none.
    std::uint16_t error = testing::error_number(loader.feed(c.file));
    if (error == 0) error = testing::error_number(loader.finish());
    if (error == 0) {
      // Its only errors are the lines a save would write too long: those of
      // the save's own bytes that do not fit.
      std::vector<std::string> too_long;
      // A file that loads has one debt on each line, so the lines of the saved bytes carry the
      // same numbers as those of the file checked.
      const std::string saved = fact_file_bytes(names, ledger);
      std::size_t line = 1;
      for (std::size_t at = 0; at < saved.size(); ++line) {
        // One past the LF; the loop relies on the save ending each line with one. The length thus
        // counts CR and LF too, and the longest that fits is exactly kLineBufferSize.
        const std::size_t end = saved.find('\n', at) + 1;
        if (end - at > kLineBufferSize)
          too_long.push_back(std::to_string(line) + ":1 2001 too long to save " +
                             std::to_string(end - at));
        at = end;
      }
      std::vector<std::string> errors = findings(checked);
      // Errors come first in the list, so cutting it to their count drops the warnings, which have
      // no counterpart in too_long.
      errors.resize(checked.errors.size());
      EXPECT_EQ(errors, too_long);
      // Zero means that no line stops the load; a line too long to save is told apart in
      // first_unsavable_line.
      EXPECT_EQ(checked.totals.first_error_line, 0U);
      EXPECT_EQ(checked.totals.first_unsavable_line,
                checked.errors.empty() ? 0 : checked.errors.front().line);
      EXPECT_EQ(checked.totals.debts, ledger.size());
      EXPECT_EQ(checked.totals.firms, names.size());
    } else {
      // Lines before it may load, but not save.
      const auto stop = std::find_if(checked.errors.begin(), checked.errors.end(),
                                     [](const LineError& e) { return e.number != 2001; });
      ASSERT_NE(stop, checked.errors.end());
      EXPECT_EQ(stop->number, error);
      EXPECT_EQ(stop->line, loader.line_number());
      EXPECT_EQ(checked.totals.first_error_line, loader.line_number());
    }
  }
}

TEST(LedgerCheck, CountsDebtsFirmsZeroDebtsErrorsAndWarnings) {
  const CheckedBytes checked =
      check_ledger_bytes(kGood + fact("B", "0", "C") + "bad\r\n" + fact("C", "-0", "C"));
  // The broken third line adds neither a debt nor a firm, so three debts among A, B and C remain.
  // Both 0 and -0 count as zero debts.
  EXPECT_EQ(checked.totals.debts, 3U);
  EXPECT_EQ(checked.totals.firms, 3U);
  EXPECT_EQ(checked.totals.zero_debts, 2U);
  EXPECT_EQ(checked.totals.errors, 1U);
  EXPECT_EQ(checked.totals.warnings, 1U);  // C owes itself
  EXPECT_EQ(checked.totals.first_error_line, 3U);
}

// The file arrives in blocks of any size: a line may span blocks, and facts
// waiting to be stored must never outlive the block they point into. With a
// limit of errors, the stop and the lines left unread do not depend on them.
TEST(LedgerCheck, FindsTheSameWhereverTheBlocksEnd) {
  std::string file;
  // Debtors F0 to F36 and creditors f0 to f4 give names that differ in case alone, and an "oops"
  // follows facts 8, 58, 108 and so on: 300 facts, 6 of those and the Ctrl-Z make 307 lines.
  for (int i = 0; i < 300; ++i) {
    std::string debtor = "F";
    debtor += std::to_string(i % 37);
    std::string creditor = "f";
    creditor += std::to_string(i % 5);
    file += fact(debtor, std::to_string(i % 11), creditor);
    if (i % 50 == 7) file += "oops\r\n";
  }
  file += "\x1A";
  // Zero sets no limit; with 3 the check stops at the third error and counts the other 196 lines
  // as not read.
  for (const std::size_t max_errors : {0, 3}) {
    SCOPED_TRACE(max_errors);
    const CheckedBytes checked = check_ledger_bytes(file, max_errors);
    const std::vector<std::string> whole = findings(checked);
    ASSERT_GT(whole.size(), 3U);
    EXPECT_EQ(checked.totals.stopped_after_line, max_errors == 0 ? 0U : 111U);  // the third "oops"
    EXPECT_EQ(checked.totals.lines_not_read, max_errors == 0 ? 0U : 307U - 111U);
    // The fixed seed gives the same cuts on each run and for both limits, so a failure can be
    // repeated; the 50 rounds draw on one generator and cut differently.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
      SCOPED_TRACE(round);
      CheckedBytes split;
      LedgerCheck check([&](const LineError& error) { split.errors.push_back(error); }, max_errors);
      // Each block is copied and then overwritten, as a file's reads are.
      std::string block;
      for (std::size_t at = 0; at < file.size();) {
        // From 1 to 64 bytes, cut to what is left: a block may hold a part of a line or several
        // lines.
        const std::size_t size = std::min<std::size_t>(1 + random() % 64, file.size() - at);
        block.assign(file, at, size);
        check.feed(block);
        // The length is the same, so the storage stays: a view kept from this block would now read
        // '#' and spoil the findings.
        block.assign(block.size(), '#');
        at += size;
      }
      // The Ctrl-Z line has no line end, so only finish can tell that it is complete.
      check.finish();
      split.warnings = check.findings().warnings();
      split.names = check.findings().names();
      ASSERT_EQ(findings(split), whole);
      ASSERT_EQ(check.findings().totals().stopped_after_line, checked.totals.stopped_after_line);
      ASSERT_EQ(check.findings().totals().lines_not_read, checked.totals.lines_not_read);
    }
  }
}

}  // namespace
}  // namespace zachet::ledger
