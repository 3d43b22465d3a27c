// The journal read back: whole records kept through cut, garbage and
// huge lines; which records were carried out; a record's line and the
// names in it.
#include "ledger/ledger_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/journal_record.h"
#include "text/cp866.h"

namespace zachet::ledger {
namespace {

// The text is 64 copies of one letter, as long as a SHA-256 in hex, and the size is fixed at 1.
// Two digests are therefore equal exactly when their letters are, so one letter stands for one
// state of the ledger.
files::FileDigest digest_of(char c) {
  return {1, std::string(64, c)};
}

// Written by the same record_line the journal uses, without a line feed: callers add '\n'
// themselves, which lets a case leave a record cut or unended.
std::string line_of(std::uint64_t number, char before, char after) {
  JournalRecord record;
  record.number = number;
  record.time = "2026-03-14T09:26:53+03:00";
  record.user = "clerk";
  record.host = "office";
  record.command = "post";
  record.before = digest_of(before);
  record.after = digest_of(after);
  return record_line(record);
}

std::vector<std::uint64_t> numbers(const JournalReading& reading) {
  std::vector<std::uint64_t> out;
  for (const JournalEntry& entry : reading.entries) out.push_back(entry.number);
  return out;
}

TEST(LedgerJournal, EveryWholeRecordIsReadWhateverStandsAroundIt) {
  const std::string one = line_of(1, 'a', 'b') + '\n';
  const std::string two = line_of(2, 'b', 'c') + '\n';
  // The two digests alone take 128 characters, so 40 end well inside the record and its closing
  // brace is lost.
  const std::string cut = line_of(3, 'c', 'd').substr(0, 40);
  // 10,485,760 letters in a string that is never closed. The line feed is the last character, so
  // the final case drops it with substr to get the same line without an end.
  const std::string huge = "{\"seq\":9,\"user\":\"" + std::string(10 << 20, 'x') + '\n';
  const struct {
    const char* what;
    std::string text;
    std::vector<std::uint64_t> records;
    // Counts lines, the empty one included. The garbage case has four: the word, the two stray
    // bytes before {}, the array [1,2] and the empty line before record 2.
    std::size_t unreadable;
  } cases[] = {
      {"nothing", "", {}, 0},
      {"two records", one + two, {1, 2}, 0},
      {"a last line cut off", one + two + cut, {1, 2}, 1},
      {"a cut line, then a record on a line of its own", one + cut + '\n' + two, {1, 2}, 1},
      {"garbage lines", "garbage\n" + one + "\xff\xfe{}\n[1,2]\n\n" + two, {1, 2}, 4},
      {"a record with a field of the wrong kind", one + "{\"seq\":\"2\"}\n" + two, {1, 2}, 1},
      {"a 10 MB line", one + huge + two, {1, 2}, 1},
      {"a 10 MB line cut off last", one + two + huge.substr(0, huge.size() - 1), {1, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One thread and four must agree on the records, their order and the count.
    for (const std::size_t threads : {1u, 4u}) {
      const JournalReading reading = read_journal(c.text, digest_of('c'), threads);
      EXPECT_EQ(numbers(reading), c.records);
      EXPECT_EQ(reading.unreadable, c.unreadable);
    }
  }
}

// Record i was carried out when the next record's "before" (for the last,
// the ledger now) is its "after".
TEST(LedgerJournal, ARecordIsCarriedOutWhenWhatFollowsStartsFromItsAfter) {
  const struct {
    const char* what;
    std::vector<std::pair<char, char>> records;  // before, after
    char now;
    // Killed in the middle: the first record's after, b, is the second's before, so true; the
    // second's c is not the third's b, so false; the third's d is the ledger now, so true.
    std::vector<bool> carried_out;
  } cases[] = {
      {"a chain of saves", {{'a', 'b'}, {'b', 'c'}}, 'c', {true, true}},
      {"the last killed before its rename", {{'a', 'b'}, {'b', 'c'}}, 'b', {true, false}},
      {"one killed in the middle", {{'a', 'b'}, {'b', 'c'}, {'b', 'd'}}, 'd', {true, false, true}},
      {"edited by another program after the last", {{'a', 'b'}}, 'z', {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    std::uint64_t number = 0;
    for (const auto& [before, after] : c.records) text += line_of(++number, before, after) + '\n';
    std::vector<bool> carried_out;
    for (const JournalEntry& entry : read_journal(text, digest_of(c.now)).entries)
      carried_out.push_back(entry.carried_out);
    EXPECT_EQ(carried_out, c.carried_out);
  }
}

// Names go through the code page 866 table, never as raw bytes; a change
// without a line on one side says null there.
TEST(LedgerJournal, AChangeNamesItsFirmsInUtf8) {
  JournalRecord record;
  record.number = 7;
  record.command = "import";
  record.arguments = {{"sheet", "s.csv"}};
  record.before = digest_of('a');
  record.changes.push_back(
      change_json({0, 3, std::string(text::cp866(u8"Альфа").view()), "\x01\xff", {}, 40}));
  record.change_count = 1;
  const std::string line = record_line(record);
  EXPECT_NE(line.find("\"debtor\":\"Альфа\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"line_before\":null,\"line_after\":3"), std::string::npos) << line;
  EXPECT_NE(line.find("\"old\":null,\"new\":40"), std::string::npos) << line;
  // record.after was left unset, and such a digest is written with a null hash instead of an empty
  // text.
  EXPECT_NE(line.find("\"after\":{\"size\":0,\"sha256\":null}"), std::string::npos) << line;
  EXPECT_EQ(line.find('\xff'), std::string::npos) << line;
  const JournalReading reading = read_journal(line + '\n', {});
  ASSERT_EQ(reading.entries.size(), 1u);
  const JournalEntry& entry = reading.entries[0];
  EXPECT_EQ(entry.summary, "from s.csv: 1 debt changed");
  EXPECT_EQ(entry.firms[0], "Альфа");
  EXPECT_EQ(entry.firms[1], text::utf8_from_cp866("\x01\xff"));
  EXPECT_TRUE(entry.carried_out);  // no file after, none now
}

// Zero is a setting of its own and stays 0. Text that is not a whole number from end to end gives
// 100, so "12x" is not read as 12.
TEST(LedgerJournal, TheKeptVersionsSettingFallsBackToItsDefault) {
  EXPECT_EQ(kept_versions(nullptr), 100u);
  EXPECT_EQ(kept_versions(""), 100u);
  EXPECT_EQ(kept_versions("7"), 7u);
  EXPECT_EQ(kept_versions("0"), 0u);
  EXPECT_EQ(kept_versions("-3"), 100u);
  EXPECT_EQ(kept_versions("12x"), 100u);
}

}  // namespace
}  // namespace zachet::ledger
