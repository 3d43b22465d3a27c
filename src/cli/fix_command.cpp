/*
 * Turns a ledger written by another program into bytes the ledger loader accepts, and reports what
 * changed. The function fix reads the raw bytes, converts them, loads the result into fresh tables
 * and serialises those again; it saves only when the outcome differs from the file and no dry run
 * was asked for. A failed conversion becomes a refusal text, a failed load is thrown with its line
 * mapped back to the original file. The LoadedFile from the first read goes on to the save, and
 * the report gathers in work.out along the way.
 */
#include "cli/fix_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/ledger_run.h"
#include "cli/shell_word.h"
#include "files/file_place.h"
#include "files/loaded_file.h"
#include "ledger/foreign_ledger.h"
#include "ledger/journal_record.h"
#include "text/plain_form.h"
#include "text/shown_file_name.h"
#include "text/utf8.h"

namespace zachet::cli {

namespace {

// The file's bytes as they are, whether or not they load, and what the
// save needs to find it unchanged.
files::LoadedFile read_ledger_bytes(files::FileLayer& files, const char* path, std::string& bytes) {
  using errors::kCannotOpen;
  using files::error_number;
  // The place is found once and kept in the result, so the read here and the later save work on
  // the same one.
  files::IoResult<files::FilePlace> place = files::locate_file(files, path);
  if (!place) zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, error_number(place));
  files::LoadedFile loaded{std::move(*place)};
  const files::IoResult<files::OpenFile> file = files.open_read(loaded.place);
  if (!file) zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, error_number(file));
  // The status comes from the open descriptor, so it describes the very file whose bytes are read
  // below, even if the name is pointed elsewhere meanwhile. Only a regular file is accepted: a
  // directory gives EISDIR as the reason, while a pipe or device gives 0, for which the error line
  // adds no system reason.
  if (files.calls().fstat(file->descriptor.get(), loaded.as_read) != 0 ||
      !S_ISREG(loaded.as_read.st_mode))
    zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad,
                                 S_ISDIR(loaded.as_read.st_mode) ? EISDIR : 0);
  static constexpr std::size_t kBlock = 1 << 16;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  // A read may return less than a full block, so only a count of zero ends the loop; the size in
  // the status is not relied on.
  for (;;) {
    const files::IoResult<std::size_t> got = files.read(*file, block.get(), kBlock);
    if (!got) zachet::throw_run_time_error(kCannotOpen, call_sites::kLoad, error_number(got));
    if (*got == 0) break;
    bytes.append(block.get(), *got);
  }
  return loaded;
}

// Zero takes the plural: with "debt" and "debts", 1 gives "1 debt" and 0 gives "0 debts".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The lines of a refusal, or empty when the conversion went through.
std::string refusal_text(const ledger::ForeignLedger& foreign, const std::string& shown) {
  const std::string start = "zachet: " + shown;
  std::string text;
  // This return also guards the dereference below: past it an encoding is known, told or guessed.
  if (!foreign.encoding)
    return start +
           ": the names read as Windows-1251 and as KOI8-R alike; say which with --from "
           "windows-1251 or --from koi8-r; nothing was written\n";
  const std::string encoding(text::encoding_name(*foreign.encoding));
  for (const ledger::ForeignByte& b : foreign.broken) {
    // Two numbers of 20 digits, two hex digits and the fixed text come to 58 characters, so 64
    // hold the longest place with its terminator.
    char place[64];
    std::snprintf(place, sizeof place, ":%zu:%zu: byte %02X is no ", b.line, b.column,
                  static_cast<unsigned>(b.byte));
    text += start;
    text += place;
    text += encoding;
    text += " character\n";
  }
  for (const ledger::ForeignCharacter& c : foreign.lacking) {
    text += start;
    text += ':' + std::to_string(c.line) + ": ";
    text += text::character_and_code(c.code_point);
    text += " has no code page 866 byte\n";
  }
  // Broken bytes and lacking characters are both listed above, but only one closing line is
  // written, and broken bytes come first in that choice.
  if (!foreign.broken.empty())
    text += start + ": " + counted(foreign.broken.size(), "byte is", "bytes are") + " not " +
            encoding + (foreign.guessed ? " (guessed; --from tells the encoding)" : "") +
            "; nothing was written\n";
  else if (!foreign.lacking.empty())
    text += start + ": " + counted(foreign.lacking.size(), "character has", "characters have") +
            " no code page 866 byte; --replace writes the quotes \xC2\xAB \xC2\xBB \xE2\x80\x9C "
            "\xE2\x80\x9D as \", the dashes \xE2\x80\x93 \xE2\x80\x94 as -, \xE2\x80\xA6 as ...; "
            "nothing was written\n";
  return text;
}

// How many lines the save writes other than the conversion made them:
// blanks before an amount and escapes in its own form.
std::size_t lines_rewritten(std::string_view converted, std::string_view saved) {
  std::size_t differ = 0;
  // Lines are paired by position, which relies on both texts keeping the debts in the same order.
  // The loop stops with the shorter text, and lines left over in the longer one are not counted.
  while (!converted.empty() && !saved.empty()) {
    const std::size_t a = converted.find('\n');
    const std::size_t b = saved.find('\n');
    if (converted.substr(0, a) != saved.substr(0, b)) ++differ;
    // A last line without a line feed gives npos, and npos + 1 wraps to 0: nothing would be
    // removed and the loop might never end. The whole rest is taken instead.
    converted.remove_prefix(a == std::string_view::npos ? converted.size() : a + 1);
    saved.remove_prefix(b == std::string_view::npos ? saved.size() : b + 1);
  }
  return differ;
}

void fix(const FixArguments& arguments, files::FileLayer& files, LedgerWork& work) {
  const char* path = arguments.ledger.c_str();
  const std::string shown = text::shown_file_name(path);
  std::string bytes;
  const files::LoadedFile loaded = read_ledger_bytes(files, path, bytes);
  const ledger::ForeignLedger foreign =
      ledger::convert_foreign_ledger(bytes, arguments.from, arguments.replace);
  // A refusal returns before the tables, the hold and the save, so the file stays as it was.
  if (!foreign.converted()) {
    work.refusal = refusal_text(foreign, shown);
    work.refusal_status = exit_status::kCheckFoundErrors;
    return;
  }
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  ledger::FactLoader loader(names, ledger);
  // The converted bytes pass through the ordinary loader, so a result that would not load never
  // reaches the save. The last step, finish, is skipped after a failed feed, which keeps the first
  // error.
  Result<void> loads = loader.feed(foreign.bytes);
  if (loads) loads = loader.finish();
  if (!loads) {
    // The line as the user knows it, in the file as it was.
    const std::size_t line = loader.line_number();
    if (line >= 1 && line <= foreign.line_of.size()) work.error_line = foreign.line_of[line - 1];
    zachet::throw_run_time_error(loads.error().number, call_sites::kLoad);
  }
  const std::string saved = ledger::fact_file_bytes(names, ledger);
  std::string& out = work.out.text();
  const std::string start = shown + ": ";
  out += start + std::string(text::encoding_name(*foreign.encoding)) +
         (foreign.guessed ? " (guessed)" : " (as told)") + ", " +
         counted(foreign.lines, "debt", "debts") + ", kept in their order\n";
  // Compared with the bytes as read, not as converted, so a file that differs only in its line
  // ends or a byte-order mark is still rewritten, while an identical one is not touched.
  if (saved == bytes) {
    out += start + "it loads as it is: nothing to change\n";
    return;
  }
  if (foreign.byte_order_mark) out += start + "the UTF-8 byte-order mark is taken away\n";
  if (foreign.blank_lines != 0)
    out +=
        start + counted(foreign.blank_lines, "blank line is", "blank lines are") + " taken away\n";
  if (foreign.ctrl_z) out += start + "the Ctrl-Z at the end is taken away\n";
  if (*foreign.encoding != text::Encoding::cp866)
    out += start + "the names are written in code page 866\n";
  for (const ledger::ForeignCharacter& c : foreign.replaced) {
    const auto plain = text::plain_form(c.code_point);
    out += shown + ':' + std::to_string(c.line) + ": " + text::character_and_code(c.code_point) +
           " written as " + std::string(plain ? *plain : "") + '\n';
  }
  out += start + "line ends: " +
         (foreign.lines_not_crlf == 0
              ? std::string("CR LF, as before")
              : counted(foreign.lines_not_crlf, "line", "lines") + " now end in CR LF") +
         '\n';
  // The converted bytes, not the original ones, are compared here, so changes the conversion made
  // are not counted a second time.
  if (const std::size_t rewritten = lines_rewritten(foreign.bytes, saved); rewritten != 0)
    out += start + counted(rewritten, "line is", "lines are") +
           " written in the save's own form (blanks before an amount, escapes)\n";
  // A dry run leaves only here, after the conversion, the load and the whole report, so it meets
  // the same refusals and load errors as a real run up to the save.
  if (arguments.dry_run) {
    out += start + "dry run: nothing was written\n";
    return;
  }
  // The hold sits in work and not in a local variable, so it outlasts this function.
  work.hold.emplace();
  // The debts keep their amounts and order: only their bytes change, which
  // the record's digests and the kept old file show.
  const ledger::SaveNote note{"fix",
                              {{"from", std::string(text::encoding_name(*foreign.encoding))},
                               {"guessed", foreign.guessed},
                               {"replace", arguments.replace}},
                              {}};
  // Passing loaded lets the save compare the file with the state in which its bytes were read.
  ledger::save_fact_file(files, names, ledger, loaded, note, zachet::stop_if_requested,
                         &work.waiting, &work.error_line);
  // Reached only when the save did not throw, so neither the flag nor the last report line can
  // claim a write that failed.
  work.saved = true;
  out += start + "written\n";
}

class Fix final : public InvocationOf<FixArguments> {
 public:
  explicit Fix(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    from_ =
        options.completes(app.add_option("--from", typed_from_)->type_name("ENCODING"),
                          {Completion::Kind::words, {"utf-8", "windows-1251", "koi8-r", "cp866"}});
    app.add_flag("--dry-run", arguments_.dry_run);
    app.add_flag("--replace", arguments_.replace);
  }

  // Without --from the optional stays empty, which means the encoding is guessed. An unknown name
  // leaves it empty as well, so it has to be refused here, or it would silently turn into a guess.
  std::string check(std::string_view) override {
    if (from_->count() == 0) return {};
    arguments_.from = text::encoding_from_name(typed_from_);
    if (!arguments_.from) return "--from must be utf-8, windows-1251, koi8-r or cp866";
    return {};
  }

  int run(BatchRun& where) const override {
    return run_fix(arguments_, where.files, where.out, where.errors);
  }

 private:
  std::string typed_from_;
  CLI::Option* from_ = nullptr;
};

}  // namespace

// Only the text of the path is compared, so "./db.txt" gets the -f form even where it names the
// same file.
std::string fix_command_text(std::string_view path) {
  if (path == ledger::kFactFileName) return "zachet fix";
  return "zachet fix -f " + shell_word(path);
}

int run_fix(const FixArguments& arguments, files::FileLayer& files, int out, std::FILE* errors) {
  return run_on_ledger(files, out, errors, arguments.ledger,
                       [&](LedgerWork& work) { fix(arguments, files, work); });
}

constexpr Command kFixCommand{
    "fix", "[-f FILE] [--from ENCODING] [--replace] [--dry-run]",
    "make a ledger another program wrote loadable",
    "Reads the ledger's bytes as they are and decides their encoding: UTF-8\n"
    "(with or without a byte-order mark) when they decode as such, otherwise\n"
    "code page 866, Windows-1251 or KOI8-R by how Russian the names read in\n"
    "each (866 unless another is clearly better). It writes the names in code\n"
    "page 866, takes away a byte-order mark, blank lines and a Ctrl-Z at the\n"
    "end, ends every line in CR LF and keeps the debts in their order; then it\n"
    "loads the result before the dialogue's save replaces the file, and says\n"
    "what changed. A ledger that loads as it is stays untouched. A character\n"
    "code page 866 lacks is named with its line and code, and nothing is\n"
    "written (status 6), unless --replace writes its plain form; so is a byte\n"
    "that is no character of the encoding, and a ledger that reads as\n"
    "Windows-1251 and KOI8-R alike (give --from).\n"
    "\n"
    "  --from ENCODING  utf-8, windows-1251, koi8-r or cp866: not guessed\n"
    "  --replace        \xC2\xAB \xC2\xBB \xE2\x80\x9C \xE2\x80\x9D \xE2\x80\x9E as \", "
    "\xE2\x80\x98 \xE2\x80\x99 as ', \xE2\x80\x93 \xE2\x80\x94 as -,\n"
    "                   \xE2\x80\xA6 as ..., each replacement named\n"
    "  --dry-run        say what would change; write nothing\n",
    define_as<Fix>};

}  // namespace zachet::cli
