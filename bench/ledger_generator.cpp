/*
 * Builds synthetic ledgers as lists of debtor, sum and creditor, which file_bytes turns into file
 * text and load puts straight into a ledger. The shape methods choose firm indices, and firm()
 * turns an index into a CP866 name without using the random engine; layered makes its own names
 * instead. The shapes that draw share the one engine of the object, so their output depends on the
 * seed and also on the earlier calls and the order of draws within each.
 */
#include "ledger_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::bench {

namespace {

// A CP866 text of a fixed capacity, so that tables of them are constants.
struct Text {
  std::array<char, 24> bytes{};
  std::size_t size = 0;
  // The view points into this object and leaves out the zero padding after size.
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// Runs only at compile time, where reaching a throw is a build error, so a literal that is
// malformed, too long or outside the code page cannot compile. N counts the closing zero, hence N
// - 1.
template <std::size_t N>
consteval Text cp866(const char8_t (&utf8)[N]) {
  Text text;
  const std::u8string_view rest(utf8, N - 1);
  // The loop has no step of its own: decode_utf8 moves i past the character it read.
  for (std::size_t i = 0; i < rest.size();) {
    const auto code_point = text::decode_utf8(rest, i);
    if (!code_point) throw "not valid UTF-8";
    const auto byte = text::cp866_from_unicode(*code_point);
    if (!byte || text.size == text.bytes.size()) throw "no name's part in code page 866";
    text.bytes[text.size++] = static_cast<char>(*byte);
  }
  return text;
}

// "ООО " and a Cyrillic word made from the index, in CP866.
std::string short_cyrillic_name(int index) {
  std::string name = "\x8E\x8E\x8E ";
  // Writes the index in base 32, lowest digit first, as the capitals at 0x80 to 0x9F. Index 40
  // gives 0x88 then 0x81; index 0 still gets one letter because the test comes last.
  do {
    name.push_back(static_cast<char>(0x80 + index % 32));
    index /= 32;
  } while (index > 0);
  name.append("\xAF\xE0\xAE\xAC");  // "пром"
  return name;
}

// The same index always draws the same name, whatever the seed.
std::uint64_t mixed(std::uint64_t x) {
  // Unsigned overflow wraps by definition, so the result is the same everywhere. The shifts fold
  // high bits into the low ones, which the remainders in real_name depend on.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The hubs' names: no digits, so no other name can equal one.
constexpr std::array<Text, 8> kFamous = {
    cp866(u8"ПАО \"Вега\""),     cp866(u8"АО \"Гранит\""), cp866(u8"ООО \"Ромашка\""),
    cp866(u8"ЗАО \"Восток\""),   cp866(u8"ТОО \"Юг\""),    cp866(u8"НПО \"Меридиан\""),
    cp866(u8"АО \"Nord Star\""), cp866(u8"ПАО \"Урал\""),
};
// An empty form is a name without one; it is drawn most often.
constexpr std::array<Text, 10> kForms = {
    Text{},          Text{},          cp866(u8"ООО "), cp866(u8"ООО "), cp866(u8"ТОО "),
    cp866(u8"ПАО "), cp866(u8"ЗАО "), cp866(u8"АО "),  cp866(u8"ИП "),  cp866(u8"НПО "),
};
constexpr std::array<Text, 24> kWords = {
    cp866(u8"Ромашка"),  cp866(u8"Юг"),      cp866(u8"Вега"),        cp866(u8"Щит"),
    cp866(u8"Восток"),   cp866(u8"Сибирь"),  cp866(u8"Альфа"),       cp866(u8"Гранит"),
    cp866(u8"Нева"),     cp866(u8"Урал"),    cp866(u8"Прогресс"),    cp866(u8"Заря"),
    cp866(u8"Кристалл"), cp866(u8"Лотос"),   cp866(u8"Стройинвест"), cp866(u8"Агрохим"),
    cp866(u8"Ладога"),   cp866(u8"Рассвет"), cp866(u8"Delta"),       cp866(u8"Orion"),
    cp866(u8"Nord"),     cp866(u8"Atlas"),   cp866(u8"Vector"),      cp866(u8"Terra"),
};
constexpr std::string_view kSeparators = "-_ ";

// A form, a word and digits unique to the index (at least five, so even
// the shortest name has eight bytes): `ООО "Ромашка-27741"`, `Delta_21178`,
// `Щит 47913`, `ЗАО "Нева" 10234`.
std::string real_name(int index) {
  // Indices 0 to 7 take the fixed names; hubs beyond the eighth get ordinary ones.
  if (index >= 0 && static_cast<std::size_t>(index) < kFamous.size())
    return std::string(kFamous[static_cast<std::size_t>(index)].view());
  // One hash supplies every choice, each from a different shift, so form, word, separator and
  // quoting vary separately.
  const std::uint64_t h = mixed(static_cast<std::uint64_t>(index));
  std::string name(kForms[h % kForms.size()].view());
  const std::string_view word = kWords[(h >> 8) % kWords.size()].view();
  const char separator = kSeparators[(h >> 16) % kSeparators.size()];
  // Index 8 gives 10008. The digits alone keep names apart, since forms and words repeat.
  const std::string digits = std::to_string(10'000 + index);
  // Two cases of six add quotes, which makes one name in three.
  switch ((h >> 24) % 6) {
    case 0:  // the whole name quoted
      name.append("\"").append(word).append(1, separator).append(digits).append("\"");
      break;
    case 1:  // only the word quoted
      name.append("\"").append(word).append("\"").append(1, separator).append(digits);
      break;
    default:
      name.append(word).append(1, separator).append(digits);
  }
  return name;
}

}  // namespace

std::string LedgerGenerator::firm_name(FirmNaming naming, int index) {
  return naming == FirmNaming::real ? real_name(index) : short_cyrillic_name(index);
}

std::string LedgerGenerator::firm(int index) const {
  return firm_name(naming_, index);
}

std::vector<GeneratedDebt> LedgerGenerator::layered(int levels, int width, int copies) {
  std::vector<GeneratedDebt> debts;
  auto at = [](int level, int i) {
    if (level == 0) return std::string("START");
    std::string name = "L";
    name += std::to_string(level);
    name += '_';
    name += std::to_string(i);
    return name;
  };
  // The start adds width debts and each later level width squared, all times copies: layered(8, 8)
  // gives 8 + 7 * 64 = 456.
  for (int level = 0; level < levels; ++level)
    for (int from = 0; from < (level == 0 ? 1 : width); ++from)
      for (int to = 0; to < width; ++to)
        for (int c = 0; c < copies; ++c)
          debts.push_back({at(level, from), static_cast<std::int16_t>(100 + random_() % 900),
                           at(level + 1, to)});
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::path(int length) {
  std::vector<GeneratedDebt> debts;
  for (int i = 0; i < length; ++i) debts.push_back({firm(i), 500, firm(i + 1)});
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::star(int creditors) {
  std::vector<GeneratedDebt> debts;
  // Sums run 1 to 999 and then 0, so every thousandth debt is zero.
  for (int i = 1; i <= creditors; ++i)
    debts.push_back({firm(0), static_cast<std::int16_t>(i % 1000), firm(i)});
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::random(int firms, int count, int sinks) {
  std::vector<GeneratedDebt> debts;
  while (static_cast<int>(debts.size()) < count) {
    // Debtors are drawn from sinks upward, so firms below that are only ever owed. This needs
    // sinks below firms, and at least two firms, or no pair is ever accepted.
    const int from = sinks + static_cast<int>(random_() % static_cast<unsigned>(firms - sinks));
    const int to = static_cast<int>(random_() % static_cast<unsigned>(firms));
    if (from == to) continue;
    // The sum lies in -1000 to 18999. A draw of 500 wraps in the unsigned subtraction, and the
    // cast brings it back to -500.
    debts.push_back({firm(from), static_cast<std::int16_t>(random_() % 20000 - 1000), firm(to)});
  }
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::with_hubs(int firms, int count) {
  const int hubs = std::max(1, firms / 1000);
  const auto below = [&](int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); };
  std::vector<GeneratedDebt> debts;
  debts.reserve(static_cast<std::size_t>(count));
  // The last firm is a debtor only here, and its creditor never is: the draws below take debtors
  // from the first firms - 2 indices. At least three firms are needed.
  if (count > 0) debts.push_back({firm(firms - 1), 1, firm(firms - 2)});
  while (static_cast<int>(debts.size()) < count) {
    int from = below(firms - 2);
    int to = below(firms);
    switch (random_() % 20) {
      case 0:  // a hub owes
        from = below(hubs);
        break;
      case 1:  // a hub is owed
        to = below(hubs);
        break;
      default:
        break;
    }
    if (from == to) continue;
    debts.push_back({firm(from), static_cast<std::int16_t>(random_() % 20000 - 1000), firm(to)});
  }
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::trade_credit(int firms, int count) {
  const int hubs = std::max(1, firms / 500);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto hub = [&] {
    const double u = unit(random_);
    // Squaring favours low indices: with 200 hubs, u = 0.5 gives hub 50, so half the draws land in
    // the lowest quarter. The minimum covers a draw rounded up to 1.
    return std::min(hubs - 1, static_cast<int>(hubs * u * u));
  };
  const auto small_firm = [&] {
    return hubs + static_cast<int>(random_() % static_cast<unsigned>(firms - hubs));
  };
  const auto skewed = [&](double low, double high) {
    // Even steps in the logarithm: halfway between 1 and 10000 is 100, and between 100 and 32767
    // about 1810. The clamp keeps rounding in exp from passing the 16-bit limit.
    const double value = std::exp(std::log(low) + unit(random_) * (std::log(high) - std::log(low)));
    return static_cast<std::int16_t>(std::clamp(value, low, high));
  };
  std::vector<GeneratedDebt> debts;
  debts.reserve(static_cast<std::size_t>(count));
  while (static_cast<int>(debts.size()) < count) {
    int from;
    int to;
    std::int16_t sum;
    switch (random_() % 4) {
      case 0:  // a small firm owes a hub
        from = small_firm();
        to = hub();
        sum = skewed(100, 32767);
        break;
      case 1:  // a hub owes a small firm
        from = hub();
        to = small_firm();
        sum = skewed(100, 32767);
        break;
      default:
        from = small_firm();
        to = small_firm();
        sum = skewed(1, 10000);
    }
    // Only two small firms can coincide, as hub indices all lie below the small ones. The rejected
    // pair is drawn again, so the count is still met.
    if (from == to) continue;
    debts.push_back({firm(from), sum, firm(to)});
  }
  return debts;
}

std::string LedgerGenerator::file_bytes(const std::vector<GeneratedDebt>& debts) {
  std::string out;
  for (const auto& d : debts) ledger::append_fact_line(out, d.debtor, d.sum, d.creditor);
  return out;
}

void LedgerGenerator::load(const std::vector<GeneratedDebt>& debts, ledger::FirmNames& names,
                           ledger::DebtLedger& ledger) {
  // Braces evaluate left to right, so the debtor's name is interned before the creditor's.
  for (const auto& d : debts)
    ledger.append_debt({names.intern(d.debtor), d.sum, names.intern(d.creditor)});
}

}  // namespace zachet::bench
