#include "ledger_generator.h"

#include <algorithm>
#include <cmath>

namespace zachet::bench {

std::string LedgerGenerator::firm(int index) {
  // "ООО " and a Cyrillic word made from the index, in CP866.
  std::string name = "\x8E\x8E\x8E ";
  do {
    name.push_back(static_cast<char>(0x80 + index % 32));
    index /= 32;
  } while (index > 0);
  name.append("\xAF\xE0\xAE\xAC");  // "пром"
  return name;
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
  for (int i = 1; i <= creditors; ++i)
    debts.push_back({firm(0), static_cast<std::int16_t>(i % 1000), firm(i)});
  return debts;
}

std::vector<GeneratedDebt> LedgerGenerator::random(int firms, int count, int sinks) {
  std::vector<GeneratedDebt> debts;
  while (static_cast<int>(debts.size()) < count) {
    const int from = sinks + static_cast<int>(random_() % static_cast<unsigned>(firms - sinks));
    const int to = static_cast<int>(random_() % static_cast<unsigned>(firms));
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
    return std::min(hubs - 1, static_cast<int>(hubs * u * u));
  };
  const auto small_firm = [&] {
    return hubs + static_cast<int>(random_() % static_cast<unsigned>(firms - hubs));
  };
  const auto skewed = [&](double low, double high) {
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
  for (const auto& d : debts)
    ledger.append_debt({names.intern(d.debtor), d.sum, names.intern(d.creditor)});
}

}  // namespace zachet::bench
