/*
 * Rewrites a ledger's text in code page 866 with CR LF line ends, noting what was dropped or
 * changed on the way. convert_foreign_ledger strips the byte-order mark, settles the encoding,
 * cuts a closing Ctrl-Z and then walks the lines in order, while LineConverter appends their
 * characters to the same ForeignLedger. Trouble does not stop the walk: broken bytes and
 * characters without a byte are listed and left out, so `bytes` is complete only when converted()
 * holds.
 */
#include "ledger/foreign_ledger.h"

#include <algorithm>

#include "ledger/encoding_guess.h"
#include "text/cp866.h"
#include "text/plain_form.h"
#include "text/utf8.h"

namespace zachet::ledger {

namespace {

// An empty line is blank too, as all_of holds where there are no characters.
bool blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

class LineConverter {
 public:
  LineConverter(ForeignLedger& out, text::Encoding encoding, bool replace)
      : out_(out), encoding_(encoding), replace_(replace) {}

  void convert(std::string_view line, std::size_t number) {
    // Already the target encoding: the bytes are copied unexamined, so nothing is ever listed as
    // broken, lacking or replaced.
    if (encoding_ == text::Encoding::cp866) {
      out_.bytes += line;
      return;
    }
    if (encoding_ == text::Encoding::utf8) return convert_utf8(line, number);
    const auto& points = text::code_points_of(encoding_);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte < 0x80) {
        out_.bytes += line[i];
      } else if (points[byte] == 0) {
        // A zero in the table marks a byte with no character; the rest of the line is still
        // converted.
        out_.broken.push_back({number, i + 1, byte});
      } else {
        take(points[byte], number);
      }
    }
  }

 private:
  void convert_utf8(std::string_view line, std::size_t number) {
    std::size_t i = 0;
    while (i < line.size()) {
      // Kept because the decoder moves `i` past a character it reads; a failed read steps one byte
      // on, so decoding resumes at the next byte.
      const std::size_t at = i;
      const std::optional<char32_t> cp = text::decode_utf8(line, i);
      if (!cp) {
        out_.broken.push_back({number, at + 1, static_cast<unsigned char>(line[at])});
        ++i;
      } else if (*cp < 0x80) {
        out_.bytes += static_cast<char>(*cp);
      } else {
        take(*cp, number);
      }
    }
  }

  void take(char32_t cp, std::size_t number) {
    // A character past ASCII never becomes a control byte or ASCII by its glyph.
    if (const auto byte = text::cp866_from_unicode(cp); byte && *byte >= 0x80) {
      out_.bytes += static_cast<char>(*byte);
      return;
    }
    const std::optional<std::string_view> plain = text::plain_form(cp);
    if (!replace_ || !plain) {
      out_.lacking.push_back({number, cp});
      return;
    }
    out_.replaced.push_back({number, cp});
    if (*plain == "\"") out_.bytes += '\\';  // within a name, as the name's own quote
    out_.bytes += *plain;
  }

  ForeignLedger& out_;
  text::Encoding encoding_;
  bool replace_;
};

}  // namespace

ForeignLedger convert_foreign_ledger(std::string_view bytes, std::optional<text::Encoding> from,
                                     bool replace) {
  ForeignLedger out;
  if (bytes.starts_with(text::kUtf8ByteOrderMark)) {
    out.byte_order_mark = true;
    bytes.remove_prefix(text::kUtf8ByteOrderMark.size());
  }
  out.guessed = !from.has_value();
  // The mark alone does not say UTF-8: an editor may put it before other bytes.
  out.encoding = from ? from : guess_encoding(bytes);
  // The end-of-file mark of old editors, with the line ends after it.
  if (const std::size_t last = bytes.find_last_not_of("\r\n ");
      last != std::string_view::npos && bytes[last] == '\x1A') {
    out.ctrl_z = true;
    // Drops a run of marks: in "a\r\n\x1A\x1A\r\n" `last` is 4, the search gives 2, and 3 bytes
    // stay. When only marks are left the search gives npos, and npos + 1 is 0, so nothing stays.
    bytes = bytes.substr(0, bytes.find_last_not_of('\x1A', last) + 1);
  }
  if (!out.encoding) return out;
  LineConverter converter(out, *out.encoding, replace);
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    const bool crlf = end != std::string_view::npos && line.ends_with('\r');
    if (crlf) line.remove_suffix(1);
    // A blank line still takes its number: "a\n\nb\n" gives line_of {1, 3}, one blank line and two
    // lines not ended in CR LF.
    if (blank_line(line)) {
      ++out.blank_lines;
      continue;
    }
    if (!crlf) ++out.lines_not_crlf;
    converter.convert(line, number);
    out.bytes += "\r\n";
    out.line_of.push_back(number);
    ++out.lines;
  }
  return out;
}

}  // namespace zachet::ledger
