#include "ledger/fact_line.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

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
Result<void> read_fact_name(LineReader& in, std::size_t& stop) {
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
  if (equal && matched == kName.size()) return {};
  if (equal) stop = in.position();  // cut short
  return run_time_failure(errors::kNotAFact);
}

bool plain_byte(char c) {
  return c != '"' && c != '\\' && c != '\r' && c != '\0';
}

// On an error, `stop` is the byte that broke the rule.
Result<void> read_quoted_name(LineReader& in, std::string& name, std::string_view& result,
                              std::size_t& stop) {
  stop = in.position();
  if (in.next() != '"') return run_time_failure(errors::kBadName);
  // Most names hold no escape: they are taken as they stand in the line.
  const std::string_view rest = in.rest();
  std::size_t plain = 0;
  while (plain < rest.size() && plain_byte(rest[plain])) ++plain;
  if (plain < rest.size() && rest[plain] == '"') {
    result = rest.substr(0, plain);
    in.skip(plain + 1);
    return {};
  }
  name.assign(rest.substr(0, plain));
  in.skip(plain);
  for (;;) {
    stop = in.position();
    int byte = in.next();
    if (byte == LineReader::kEnd)
      return run_time_failure(errors::kNoSeparator);  // no closing quote on the line
    if (byte == '"') {
      result = name;
      return {};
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
    if (byte == 0) return run_time_failure(errors::kBadName);  // a name never holds the zero byte
    name.push_back(static_cast<char>(byte));
  }
}

// On an error, `stop` is where the amount begins.
Result<void> read_amount(LineReader& in, amount& sum, std::size_t& stop) {
  while (in.peek() == ' ') in.next();
  stop = in.position();
  const std::string_view rest = in.rest();
  const char* const end = base::read_decimal(rest.data(), rest.data() + rest.size(), sum);
  if (end == nullptr) return run_time_failure(errors::kBadAmount);
  in.skip(static_cast<std::size_t>(end - rest.data()));
  return {};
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

#if defined(__SSE2__)
// The bytes of the 16 from `p` that a name cannot take as it stands, one bit each.
unsigned special_bytes(const char* p) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(block, _mm_setzero_si128())));
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// The first byte in [p, end) that a name cannot take as it stands (see
// plain_byte), or `end`, sixteen bytes at a time where the processor can;
// `line` is where the line begins, so reads stay inside it.
const char* next_special_byte([[maybe_unused]] const char* line, const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16)
    if (const unsigned found = special_bytes(p); found != 0) return p + std::countr_zero(found);
  if (p < end && end - line >= 16) {
    // The last sixteen bytes of the line, without those before `p`.
    const auto before = static_cast<unsigned>(16 - (end - p));
    const unsigned found = special_bytes(end - 16) >> before;
    return found != 0 ? p + std::countr_zero(found) : end;
  }
#endif
  while (p < end && plain_byte(*p)) ++p;
  return p;
}

// A quoted name from `p`, its opening quote taken, to just past its closing
// quote. Escapes are resolved into `scratch`, as the rules resolve them.
// False for what only the rules may judge: a carriage return, a zero byte,
// the end of the line.
bool take_quoted_name(const char* line, const char*& p, const char* end, std::string_view& name,
                      std::string& scratch) {
  const char* run = p;
  p = next_special_byte(line, p, end);
  if (p == end) return false;
  if (*p == '"') {
    name = std::string_view(run, static_cast<std::size_t>(p - run));
    ++p;
    return true;
  }
  // Escapes only shorten a name: the rest of the line is room enough.
  const auto room = static_cast<std::size_t>(end - run);
  if (scratch.size() < room) scratch.resize(room);
  char* const first = scratch.data();
  char* out = first;
  for (;;) {
    std::memcpy(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
    if (p == end) return false;
    if (*p == '"') break;
    // Only \n, \\ and \" are escapes; any other backslash is itself.
    if (*p != '\\') return false;  // a carriage return or a zero byte
    ++p;
    if (p < end && (*p == 'n' || *p == '\\' || *p == '"')) {
      *out++ = *p == 'n' ? '\n' : *p;
      ++p;
    } else {
      *out++ = '\\';
    }
    run = p;
    p = next_special_byte(line, p, end);
  }
  name = std::string_view(first, static_cast<std::size_t>(out - first));
  ++p;
  return true;
}

// The line as saving writes it, escapes included, with an amount without
// blanks: taken in one pass. Anything else is left to the general parse,
// which also finds the right error.
bool parse_common_line(std::string_view line, ParsedFact& fact) {
  static constexpr std::string_view kOpening = "db_dan(\"";
  if (line.size() < kOpening.size() + 7 || line.substr(0, kOpening.size()) != kOpening)
    return false;
  const char* p = line.data() + kOpening.size();
  const char* const end = line.data() + line.size();
  if (!take_quoted_name(line.data(), p, end, fact.debtor, fact.debtor_scratch) || p == end ||
      *p++ != ',')
    return false;
  // Five digits at most, as saving writes them: a sixth is no ',' and
  // leaves the line to the rules.
  amount sum = 0;
  p = base::read_short_decimal<amount, 5>(p, end, sum);
  if (p == nullptr || p == end || *p++ != ',') return false;
  fact.sum = sum;
  fact.creditor_quote = static_cast<std::size_t>(p - line.data());
  if (p == end || *p++ != '"' ||
      !take_quoted_name(line.data(), p, end, fact.creditor, fact.creditor_scratch))
    return false;
  if (p == end || *p != ')') return false;
  fact.length = static_cast<std::size_t>(p + 1 - line.data());
  return true;
}

}  // namespace

Result<void> parse_fact_line(std::string_view line, ParsedFact& fact) {
  if (parse_common_line(line, fact)) return {};
  return parse_fact_line_by_the_rules(line, fact);
}

Result<void> parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact) {
  FactLineMarks marks;
  return parse_fact_line_by_the_rules(line, fact, marks);
}

Result<void> parse_fact_line_by_the_rules(std::string_view line, ParsedFact& fact,
                                          FactLineMarks& marks) {
  LineReader in(line);
  std::size_t& stop = marks.stop;
  // Each single byte expected is checked where it stands, before it is taken.
  auto expect = [&](int byte) {
    stop = in.position();
    return in.next() == byte;
  };
  if (auto read = read_fact_name(in, stop); !read) return read;
  if (!expect('(')) return run_time_failure(errors::kNoOpenParenthesis);
  if (auto read = read_quoted_name(in, fact.debtor_scratch, fact.debtor, stop); !read) return read;
  if (!expect(',')) return run_time_failure(errors::kNoSeparator);
  if (auto read = read_amount(in, fact.sum, stop); !read) return read;
  if (!expect(',')) return run_time_failure(errors::kNoSeparator);
  marks.creditor = in.position();
  fact.creditor_quote = marks.creditor;
  if (auto read = read_quoted_name(in, fact.creditor_scratch, fact.creditor, stop); !read)
    return read;
  if (!expect(')')) return run_time_failure(errors::kNoSeparator);
  stop = in.position();
  fact.length = line.size() - in.rest().size();
  return {};  // the rest of the line is ignored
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
