#include "cli/listing_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/integer_text.h"
#include "text/cp866.h"

namespace zachet::cli {
namespace {

// The line as the listing made it before lines were made from the last one.
std::string plain_line(std::size_t number, const ledger::FirmNames& names,
                       const std::vector<ledger::FirmId>& path, ledger::amount sum) {
  std::string line = console::integer_text(static_cast<long>(number));
  line += '\t';
  line += console::integer_text(sum);
  for (auto firm = path.rbegin(); firm != path.rend(); ++firm) {
    line += '\t';
    line += text::utf8_from_cp866(names.text(*firm));
  }
  line += '\n';
  return line;
}

// Names of every UTF-8 length that matters, in CP866: one-, two- and
// three-byte glyphs, none at all, either side of 16 bytes with the tab (the
// size copied as one piece), and one longer than the first line's room.
class ListingLinesTest : public ::testing::Test {
 protected:
  ListingLinesTest() {
    for (const std::string& name : {
             std::string("START"),
             std::string(),
             std::string("\x80\xAB\xEC\xE4\xA0"),  // Альфа
             std::string("\x1B"),                  // ←
             std::string("\xB0\xDB\xFF"),          // ░█, no-break space
             std::string(15, 'a'),
             std::string(16, 'b'),
             std::string(8, '\x9F'),     // Я: 16 bytes of UTF-8
             std::string(3000, '\xE0'),  // р: 6000 bytes
             std::string("Z"),
         })
      firms_.push_back(names_.intern(name));
  }
  std::vector<ledger::FirmId> path(std::initializer_list<int> firms) const {
    std::vector<ledger::FirmId> ids;
    for (const int f : firms) ids.push_back(firms_[static_cast<std::size_t>(f)]);
    return ids;
  }

  ledger::FirmNames names_;
  std::vector<ledger::FirmId> firms_;
};

TEST_F(ListingLinesTest, EachLineIsThePlainOneWhateverItSharesWithTheLast) {
  const struct {
    const char* what;
    std::vector<ledger::FirmId> path;
    ledger::amount sum;
  } cases[] = {
      {"the first line", path({0, 2}), 5},
      {"all of the last path shared, and more", path({0, 2, 3}), 0},
      {"all but the front shared", path({0, 2, 4}), -1},
      {"the first debtor shared", path({0, 5}), 32767},
      {"the same path again", path({0, 5}), -32768},
      {"nothing shared", path({6, 5}), 10},
      {"an empty name, names of 17 and 16 bytes with the tab", path({6, 1, 7, 5}), 99},
      {"all but a front of 17 bytes shared", path({6, 1, 7, 6}), 100},
      {"a path shorter than the last, all of it shared", path({6, 1}), 1000},
      {"a name longer than the room so far, after a shared end", path({6, 1, 8, 2}), 10000},
      {"the long name shared", path({6, 1, 8, 3}), -10000},
      {"the long name shared, and more", path({6, 1, 8, 3, 9}), -9},
      {"one firm, nothing shared", path({2}), 9},
  };
  ListingLines lines(names_);
  std::size_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines.next(c.path, c.sum), plain_line(++number, names_, c.path, c.sum));
  }
}

// Paths that keep a random part of the last one, over a thousand lines: the
// numbers cross 9 to 10, 99 to 100 and 999 to 1000.
TEST_F(ListingLinesTest, RandomRunsOfPathsAndTheirNumbers) {
  std::mt19937 random(20261222);
  ListingLines lines(names_);
  std::vector<ledger::FirmId> last;
  for (std::size_t number = 1; number <= 1200; ++number) {
    std::vector<ledger::FirmId> path(
        last.begin(), last.begin() + static_cast<long>(random() % (last.size() + 1)));
    const std::size_t more = random() % 4 + (path.empty() ? 1 : 0);
    for (std::size_t i = 0; i < more; ++i) path.push_back(firms_[random() % firms_.size()]);
    const auto sum =
        static_cast<ledger::amount>(random() % 2 ? static_cast<int>(random() % 65536) - 32768
                                                 : static_cast<int>(random() % 21) - 10);
    ASSERT_EQ(lines.next(path, sum), plain_line(number, names_, path, sum)) << "line " << number;
    last = path;
  }
}

}  // namespace
}  // namespace zachet::cli
