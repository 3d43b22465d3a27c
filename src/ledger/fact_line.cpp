#include "ledger/fact_line.h"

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
  const bool negative = in.peek() == '-';
  if (negative) in.next();
  long value = 0;
  bool any_digit = false;
  while (in.peek() >= '0' && in.peek() <= '9') {
    if (value <= 32768)
      value = value * 10 + (in.next() - '0');
    else
      in.next();
    any_digit = true;
  }
  if (negative) value = -value;
  if (!any_digit || value < -32768 || value > 32767) return errors::kBadAmount;
  sum = static_cast<amount>(value);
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
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  int value = 0;
  int digits = 0;
  while (p < end && *p >= '0' && *p <= '9' && digits < 5) {
    value = value * 10 + (*p++ - '0');
    ++digits;
  }
  if (digits == 0 || p == end || *p++ != ',') return false;  // also six digits or more
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return false;
  fact.sum = static_cast<amount>(value);
  if (p == end || *p++ != '"' || !plain_name(fact.creditor)) return false;
  return p < end && *p == ')';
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
  return 0;  // the rest of the line is ignored
}

namespace {

void append_amount(std::string& out, amount sum) {
  char digits[8];
  int n = 0;
  unsigned magnitude = sum < 0 ? 0U - static_cast<unsigned>(sum) : static_cast<unsigned>(sum);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (sum < 0) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

void append_fact_line_quoted(std::string& out, std::string_view quoted_debtor, amount sum,
                             std::string_view quoted_creditor) {
  out.append("db_dan(");
  out.append(quoted_debtor);
  out.push_back(',');
  append_amount(out, sum);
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
