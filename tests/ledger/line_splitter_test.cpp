/*
 * Checks that text fed in blocks comes out as the same lines, numbers and refusals wherever the
 * blocks are cut. The splitter is driven in a fixed order: start takes a block, next is called
 * until it gives end_of_block, and after the last block finish hands out a line that had no line
 * feed. A piece is only a view, so the tests also pin down which pieces may outlive the next call
 * and which may not. The later tests cover the batch that gathers parsed names, hashes them and
 * copies those that do not point into their line.
 */
#include "ledger/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zachet::ledger {
namespace {

using Kind = LineSplitter::Kind;

// Owns its text, because a piece's view may be gone by the time the lists are compared.
struct Seen {
  Kind kind;
  std::string text;
  std::size_t line;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison with it, so it
// must stay in the namespace of Seen.
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << static_cast<int>(seen.kind) << " line " << seen.line << " \"" << seen.text << '"';
}

// Every piece but the ends of blocks, the text fed in blocks cut at `cuts`.
std::vector<Seen> split(std::string_view text, const std::vector<std::size_t>& cuts = {}) {
  LineSplitter lines;
  std::vector<Seen> seen;
  const auto take = [&](const LineSplitter::Piece& piece) {
    // The number is read at once, while the splitter still stands at this piece. Dropping
    // end_of_block also means that finish adds nothing when no line is left over.
    if (piece.kind != Kind::end_of_block)
      seen.push_back({piece.kind, std::string(piece.text), lines.line_number()});
  };
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  // The rest of the text is the last block. Cuts must ascend and stay within the text, or `to -
  // from` would wrap around; two equal cuts feed an empty block.
  ends.push_back(text.size());
  for (const std::size_t to : ends) {
    // A copy that dies after the block, as a read buffer is overwritten.
    std::string block(text.substr(from, to - from));
    lines.start(block);
    for (LineSplitter::Piece piece = lines.next(); piece.kind != Kind::end_of_block;
         piece = lines.next())
      take(piece);
    block.assign(block.size(), '#');  // a line kept from it would show this
    from = to;
  }
  take(lines.finish());
  return seen;
}

TEST(LineSplitter, LinesAndTheirNumbers) {
  const struct {
    const char* name;
    std::string_view text;
    std::vector<Seen> lines;
  } cases[] = {
      {"nothing", "", {}},
      {"LF and CR LF ends", "a\nb\r\n", {{Kind::line, "a", 1}, {Kind::line, "b", 2}}},
      {"a last line without its end", "a\nb", {{Kind::line, "a", 1}, {Kind::line, "b", 2}}},
      {"its CR is no part of it either", "a\r", {{Kind::line, "a", 1}}},
      {"CR-only ends end no line", "a\rb\rc\r", {{Kind::line, "a\rb\rc", 1}}},
      {"only the last CR goes", "a\r\r\n", {{Kind::line, "a\r", 1}}},
      {"empty lines", "\n\r\n\n", {{Kind::line, "", 1}, {Kind::line, "", 2}, {Kind::line, "", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.text), c.lines);
  }
}

TEST(LineSplitter, BlocksCutAnywhereGiveTheSameLines) {
  const std::string_view text = "ab\ncd\r\n\nef\rg\r\nhij";
  const std::vector<Seen> whole = split(text);
  // Guards the reference itself: ab, cd, an empty line, ef\rg and hij. Without it a wrong split
  // could agree with itself at every cut.
  ASSERT_EQ(whole.size(), 5u);
  // A cut at 6 falls between the CR and the LF after "cd", so the CR must be held back until the
  // next block shows whether it belongs to the line end.
  for (std::size_t i = 0; i <= text.size(); ++i)
    for (std::size_t j = i; j <= text.size(); ++j) {
      SCOPED_TRACE(::testing::Message() << "cut at " << i << " and " << j);
      EXPECT_EQ(split(text, {i, j}), whole);
    }
}

TEST(LineSplitter, ALineLivesOnOnlyWhenItStandsInOneBlock) {
  LineSplitter lines;
  const std::string first = "ab\ncd";
  lines.start(first);
  LineSplitter::Piece piece = lines.next();
  EXPECT_TRUE(piece.lives_on);
  EXPECT_EQ(piece.text.data(), first.data());
  EXPECT_EQ(lines.next().kind, Kind::end_of_block);
  const std::string second = "e\n";
  lines.start(second);
  piece = lines.next();
  // "cd" was left from the first block and "e" came with the second, so the joined line can be a
  // view into neither.
  EXPECT_EQ(piece.text, "cde");
  EXPECT_FALSE(piece.lives_on);
}

TEST(LineSplitter, TheLimitCountsTheLineFeed) {
  // With its line feed this one takes exactly kLineBufferSize bytes. `over` is one longer: it
  // passes as a last line without an end, and is refused once a line feed follows.
  const std::string fits(kLineBufferSize - 1, 'x');
  const std::string over(kLineBufferSize, 'x');
  const struct {
    const char* name;
    std::string text;
    // The cut at kLineBufferSize - 1 leaves the line feed alone at the start of the last block, so
    // the limit is met across the boundary.
    std::vector<std::size_t> cuts;
    // A refused line gives two pieces under one number: too_long when it outgrows the buffer,
    // passed_over when its line feed is reached. Without a line feed the second never comes.
    std::vector<Seen> pieces;
  } cases[] = {
      {"a line at exactly the limit",
       fits + "\nb\n",
       {},
       {{Kind::line, fits, 1}, {Kind::line, "b", 2}}},
      {"the same across blocks",
       fits + "\nb\n",
       {100, kLineBufferSize - 1},
       {{Kind::line, fits, 1}, {Kind::line, "b", 2}}},
      {"a last line at the limit without its end", over, {7}, {{Kind::line, over, 1}}},
      {"one byte past it",
       over + "\nb\n",
       {},
       {{Kind::too_long, "", 1}, {Kind::passed_over, "", 1}, {Kind::line, "b", 2}}},
      {"one byte past it across blocks",
       "a\n" + over + "\nb",
       {5, kLineBufferSize},
       {{Kind::line, "a", 1},
        {Kind::too_long, "", 2},
        {Kind::passed_over, "", 2},
        {Kind::line, "b", 3}}},
      {"a last line past it without its end", over + "x", {}, {{Kind::too_long, "", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.text, c.cuts), c.pieces);
  }
}

TEST(LineSplitter, AnEndlessLineIsRefusedOnceAndNeverHeld) {
  LineSplitter lines;
  const std::string block(1 << 16, 'x');
  int refused = 0;
  for (int i = 0; i < 200; ++i) {  // 13 MB, far past the buffer
    lines.start(block);
    for (LineSplitter::Piece piece = lines.next(); piece.kind != Kind::end_of_block;
         piece = lines.next()) {
      EXPECT_EQ(piece.kind, Kind::too_long);
      ++refused;
    }
  }
  // After the refusal the remaining blocks gave nothing but end_of_block.
  EXPECT_EQ(refused, 1);
  const std::string end = "x\nok\n";
  lines.start(end);
  EXPECT_EQ(lines.next().kind, Kind::passed_over);
  const LineSplitter::Piece ok = lines.next();
  EXPECT_EQ(ok.text, "ok");
  EXPECT_EQ(lines.line_number(), 2u);
  EXPECT_EQ(lines.finish().kind, Kind::end_of_block);
}

TEST(LineSplitter, UnreadIsWhatFollowsTheLastPiece) {
  LineSplitter lines;
  const std::string block = "a\nb\nc";
  lines.start(block);
  lines.next();
  EXPECT_EQ(lines.unread(), "b\nc");
}

struct Named {
  std::string_view debtor;
  std::string_view creditor;
};

TEST(NameBatch, FillsAt64AndHashesEachName) {
  NameBatch<Named> batch;
  // The first 63 adds return false; the 64th, at index 63, returns true to say that the batch is
  // full.
  for (std::size_t i = 0; i + 1 < NameBatch<Named>::kSize; ++i)
    EXPECT_FALSE(batch.add({"a", "b"}, {}));
  EXPECT_TRUE(batch.add({"c", "d"}, {}));
  FirmNames names;
  batch.prefetch(names);
  EXPECT_EQ(batch.debtor_hash(63), FirmNames::hash("c"));
  EXPECT_EQ(batch.creditor_hash(63), FirmNames::hash("d"));
  EXPECT_EQ(batch.creditor_hash(0), FirmNames::hash("b"));
  batch.clear();
  EXPECT_EQ(batch.size(), 0u);
}

// A name that is a view into its line stays one; a name resolved elsewhere
// (a parse's scratch, which the next line overwrites) is copied, until the
// room for a line's names is full and the batch must be taken first.
TEST(NameBatch, KeepsTheNamesThatAreNoViewsIntoTheirLine) {
  NameBatch<Named> batch;
  const std::string line = "db_dan(\"A\",1,\"B\")";
  std::string scratch = "X\"Y";
  // Offset 8 is the A just behind `db_dan("`, so the debtor is a view into the line, while the
  // creditor points into scratch and has to be copied before scratch changes.
  batch.add({std::string_view(line).substr(8, 1), scratch}, line);
  scratch = "zzz";
  EXPECT_EQ(batch[0].debtor.data(), line.data() + 8);
  EXPECT_EQ(batch[0].creditor, "X\"Y");
  // The copied X"Y already takes 3 bytes of the room, so this name fills it exactly and one more
  // byte is refused. The debtor A, being a view, takes none. After clear the 3 bytes are free
  // again and "xyz" fits.
  const std::string long_name(kLineBufferSize - 3, 'n');
  EXPECT_TRUE(batch.fits({long_name, {}}, line));
  EXPECT_FALSE(batch.fits({long_name, "x"}, line));
  batch.clear();
  EXPECT_TRUE(batch.fits({long_name, "xyz"}, line));
}

}  // namespace
}  // namespace zachet::ledger
