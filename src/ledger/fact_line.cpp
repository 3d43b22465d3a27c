#include "ledger/fact_line.h"

#include "base/decimal.h"
#include "base/error_numbers.h"

namespace zachet::ledger {

namespace {

// Walks a line byte by byte; the end of the line is a byte of its own that
// matches nothing. A carriage return inside a line reads as a blank.
class LineReader {
 public:
  static constexpr int kEnd = -1;
  explicit LineReader(std::string_view line) : line_(line) {}

  // The rest of the line, carriage returns not yet mapped.
  std::string_view rest() const { return line_.substr(position_); }
  void skip(std::size_t count) { position_ += count; }
  std::size_t position() const { return position_; }

  int peek() const {
    if (position_ >= line_.size()) return kEnd;
    const auto byte = static_cast<unsigned char>(line_[position_]);
    return byte == '\r' ? ' ' : byte;
  }
  int next() {
    const int byte = peek();
    if (byte != kEnd) ++position_;
    return byte;
  }

 private:
  std::string_view line_;
  std::size_t position_ = 0;
};

// On an error, `stop` is where the name first differs from db_dan.
std::uint16_t read_fact_name(LineReader& in, std::size_t& stop) {
  static constexpr std::string_view kName = "db_dan";
  std::size_t matched = 0;
  bool equal = true;
  for (int byte = in.peek();
       byte != LineReader::kEnd && byte != ',' && byte != '(' && byte != ')' && byte != ']';
       byte = in.peek()) {
    if (equal && (matched >= kName.size() || kName[matched] != byte)) {
      equal = false;
      stop = in.position();
    }
    ++matched;
    in.next();
  }
  if (equal && matched == kName.size()) return 0;
  if (equal) stop = in.position();  // cut short
  return errors::kNotAFact;
}

bool plain_byte(char c) {
  return c != '"' && c != '\\' && c != '\r' && c != '\0';
}

// On an error, `stop` is the byte that broke the rule.
std::uint16_t read_quoted_name(LineReader& in, std::string& name, std::string_view& result,
                               std::size_t& stop) {
  stop = in.position();
  if (in.next() != '"') return errors::kBadName;
  // Most names hold no escape: they are taken as they stand in the line.
  const std::string_view rest = in.rest();
  std::size_t plain = 0;
  while (plain < rest.size() && plain_byte(rest[plain])) ++plain;
  if (plain < rest.size() && rest[plain] == '"') {
    result = rest.substr(0, plain);
    in.skip(plain + 1);
    return 0;
  }
  name.assign(rest.substr(0, plain));
  in.skip(plain);
  for (;;) {
    stop = in.position();
    int byte = in.next();
    if (byte == LineReader::kEnd) return errors::kNoSeparator;  // no closing quote on the line
    if (byte == '"') {
      result = name;
      return 0;
    }
    if (byte == '\\') {
      const int escaped = in.peek();
      if (escaped == 'n') {
        in.next();
        byte = '\n';
      } else if (escaped == '\\' || escaped == '"') {
        byte = in.next();
      }
    }
    if (byte == 0) return errors::kBadName;  // a name never holds the zero byte
    name.push_back(static_cast<char>(byte));
  }
}

// On an error, `stop` is where the amount begins.
std::uint16_t read_amount(LineReader& in, amount& sum, std::size_t& stop) {
  while (in.peek() == ' ') in.next();
  stop = in.position();
  const std::string_view rest = in.rest();
  const char* const end = base::read_decimal(rest.data(), rest.data() + rest.size(), sum);
  if (end == nullptr) return errors::kBadAmount;
  in.skip(static_cast<std::size_t>(end - rest.data()));
  return 0;
}

}  // namespace

void append_quoted_name(std::string& out, std::string_view name) {
  out.push_back('"');
  for (const char c : name) {
    switch (c) {
      case '\n':
        out.append("\\n");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\r':
        out.push_back(' ');
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

namespace {

// The line as saving writes it, with plain names and an amount without
// blanks: taken in one pass. Anything else is left to the general parse,
// which also finds the right error.
bool parse_common_line(std::string_view line, ParsedFact& fact) {
  static constexpr std::string_view kOpening = "db_dan(\"";
  if (line.size() < kOpening.size() + 7 || line.substr(0, kOpening.size()) != kOpening)
    return false;
  const char* p = line.data() + kOpening.size();
  const char* const end = line.data() + line.size();
  auto plain_name = [&](std::string_view& name) {
    const char* start = p;
    while (p < end && plain_byte(*p)) ++p;
    if (p == end || *p != '"') return false;
    name = std::string_view(start, static_cast<std::size_t>(p - start));
    ++p;
    return true;
  };
  if (!plain_name(fact.debtor) || p == end || *p++ != ',') return false;
  // Five digits at most, as saving writes them: a sixth is no ',' and
  // leaves the line to the rules.
  amount sum = 0;
  p = base::read_short_decimal<amount, 5>(p, end, sum);
  if (p == nullptr || p == end || *p++ != ',') return false;
  fact.sum = sum;
  if (p == end || *p++ != '"' || !plain_name(fact.creditor)) return false;
  if (p == end || *p != ')') return false;
  fact.length = static_cast<std::size_t>(p + 1 - line.data());
  return true;
}

}  // namespace

std::uint16_t parse_fact_line(std::string_view line, ParsedFact& fact) {
  if (parse_common_line(line, fact)) return 0;
  return parse_fact_line_by_the_rules(line, fact);
}

std::uint16_t parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact) {
  FactLineMarks marks;
  return parse_fact_line_by_the_rules(line, fact, marks);
}

std::uint16_t parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact,
                                           FactLineMarks& marks) {
  LineReader in(line);
  std::size_t& stop = marks.stop;
  // Each single byte expected is checked where it stands, before it is taken.
  auto expect = [&](int byte) {
    stop = in.position();
    return in.next() == byte;
  };
  if (const auto error = read_fact_name(in, stop)) return error;
  if (!expect('(')) return errors::kNoOpenParenthesis;
  if (const auto error = read_quoted_name(in, fact.debtor_scratch, fact.debtor, stop)) return error;
  if (!expect(',')) return errors::kNoSeparator;
  if (const auto error = read_amount(in, fact.sum, stop)) return error;
  if (!expect(',')) return errors::kNoSeparator;
  marks.creditor = in.position();
  if (const auto error = read_quoted_name(in, fact.creditor_scratch, fact.creditor, stop))
    return error;
  if (!expect(')')) return errors::kNoSeparator;
  stop = in.position();
  fact.length = line.size() - in.rest().size();
  return 0;  // the rest of the line is ignored
}

void append_fact_line_quoted(std::string& out, std::string_view quoted_debtor, amount sum,
                             std::string_view quoted_creditor) {
  out.append("db_dan(");
  out.append(quoted_debtor);
  out.push_back(',');
  base::append_decimal(out, sum);
  out.push_back(',');
  out.append(quoted_creditor);
  out.append(")\r\n");
}

void append_fact_line(std::string& out, std::string_view debtor, amount sum,
                      std::string_view creditor) {
  std::string quoted_debtor;
  std::string quoted_creditor;
  append_quoted_name(quoted_debtor, debtor);
  append_quoted_name(quoted_creditor, creditor);
  append_fact_line_quoted(out, quoted_debtor, sum, quoted_creditor);
}

}  // namespace zachet::ledger
