/*
 * Draws the debts of a ledger as a graph, either as DOT text in the command's report or as a
 * picture file. Options are checked first: that step rejects bad ones and turns the centre firm's
 * name into the ledger's own encoding. The drawing step relies on it, since it uses the picture's
 * format and the parsed chain without testing them again. The drawing then runs inside
 * run_on_ledger: it loads the ledger, fills a picture request, checks the picture's size, draws,
 * and only then touches the output. An expected failure is left as a refusal and a status in the
 * shared LedgerWork, and the work returns early.
 */
#include "cli/graph_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_numbers.h"
#include "base/exit_status.h"
#include "base/result.h"
#include "base/stop_flags.h"
#include "clearing/clearing.h"
#include "cli/chain_line.h"
#include "cli/checked_output.h"
#include "cli/ledger_run.h"
#include "cli/unknown_firm.h"
#include "files/atomic_file.h"
#include "ledger/fact_file.h"
#include "offset/first_debts.h"
#include "pictures/debt_picture.h"
#include "pictures/graphviz_drawing.h"
#include "program/signal_handlers.h"
#include "text/cp866.h"
#include "text/shown_file_name.h"

namespace zachet::cli {

namespace {

// Compares device and inode, not the text of the paths, so another spelling, a hard link or a
// symbolic link to the ledger is recognised too. A path that cannot be examined, such as a picture
// not made yet, counts as a different file.
bool is_the_ledger(files::SystemCalls& calls, const char* path, const struct stat& ledger_file) {
  struct stat info {};
  return calls.fstatat(AT_FDCWD, path, info, 0) == 0 && info.st_dev == ledger_file.st_dev &&
         info.st_ino == ledger_file.st_ino;
}

// Names both limits whichever was passed: 250 firms and 1 debt under the defaults read "250 firms
// and 1 debt, more than --max-firms 200 or --max-debts 1000 allow".
std::string size_refusal(const GraphArguments& arguments, const pictures::Picture& picture) {
  const std::size_t firms = picture.firms.size();
  const std::size_t debts = picture.debts.size();
  return "zachet: the picture would hold " + std::to_string(firms) +
         (firms == 1 ? " firm and " : " firms and ") + std::to_string(debts) +
         (debts == 1 ? " debt" : " debts") + ", more than --max-firms " +
         std::to_string(arguments.max_firms) + " or --max-debts " +
         std::to_string(arguments.max_debts) +
         " allow; narrow it with --around FIRM and --depth N, or raise the limits\n";
}

// The chain's firms, or the refusal when one is not in the ledger.
std::optional<std::vector<ledger::FirmId>> chain_firms(const ledger::FirmNames& names,
                                                       const ChainLine& line, const char* path,
                                                       LedgerWork& work) {
  std::vector<ledger::FirmId> firms;
  for (const std::string& name : line.names) {
    // The command line gives UTF-8 while the ledger is searched by CP866 bytes. A name that has no
    // such bytes cannot be in the ledger, so it gets the same status as an unknown firm, but the
    // message quotes it as typed.
    const std::optional<std::string> bytes = text::cp866_from_utf8(name);
    const std::optional<ledger::FirmId> firm = bytes ? names.find(*bytes) : std::nullopt;
    if (!firm) {
      work.refusal =
          bytes ? unknown_firm_line(names, *bytes, path)
                : "zachet: " + text::shown_file_name(path) + " names no firm \"" + name + "\"\n";
      work.refusal_status = exit_status::kNoSuchFirm;
      return std::nullopt;
    }
    firms.push_back(*firm);
  }
  return firms;
}

// Loads the ledger, picks and draws the picture, writes it.
void draw_graph(const GraphArguments& arguments, files::FileLayer& files, LedgerWork& work) {
  const char* path = arguments.ledger.c_str();
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  // The load records the line of an error in work.error_line, where run_on_ledger looks for it if
  // the load throws. What it returns is kept for its as_read, which later tells whether -o names
  // this same file.
  const files::LoadedFile loaded = ledger::load_fact_file(
      files, names, ledger, path, &work.error_line, 1, ledger::LoadDigest::skipped);
  pictures::PictureRequest request;
  if (!arguments.around.empty()) {
    const std::optional<ledger::FirmId> centre = names.find(arguments.around);
    if (!centre) {
      work.refusal = unknown_firm_line(names, arguments.around, path);
      work.refusal_status = exit_status::kNoSuchFirm;
      return;
    }
    request.shown = pictures::firms_around(ledger, names.size(), *centre, arguments.depth);
  }
  if (!arguments.chain.empty()) {
    // The line was read once already, when the arguments were checked.
    const auto typed = read_chain_line(arguments.chain);
    auto firms = chain_firms(names, *typed, path, work);
    if (!firms) return;
    // Printed from the firm reached last back to the first debtor.
    std::reverse(firms->begin(), firms->end());
    // A typed chain C, B, A is by now A, B, C, so the debts looked for are A to B and B to C.
    const auto debts = offset::FirstDebts(ledger).path_debts(*firms, typed->sum);
    if (!debts) {
      work.refusal = "zachet: " + text::shown_file_name(path) +
                     " holds no such chain: a firm of it does not owe the one before it\n";
      work.refusal_status = exit_status::kNoSuchChain;
      return;
    }
    request.chain = pictures::ChainDebts{{}, debts->sum};
    for (const std::size_t line : debts->lines) request.chain->positions.push_back(line - 1);
  }
  // Declared outside the branch because the request keeps a pointer into it, which must stay valid
  // until the picture is made. The clearing covers the whole ledger even when --around shows only
  // part of it.
  std::optional<clearing::Clearing> cleared;
  if (arguments.clear) {
    cleared = clearing::clear_debts(names, ledger);
    request.cancelled = &cleared->cancelled;
  }
  const pictures::Picture picture = pictures::make_picture(names, ledger, request);
  // Checked before the drawing, so no layout is spent on a picture that will be refused. The
  // limits themselves are allowed: 200 firms pass, 201 do not.
  if (picture.firms.size() > arguments.max_firms || picture.debts.size() > arguments.max_debts) {
    work.refusal = size_refusal(arguments, picture);
    work.refusal_status = exit_status::kUsage;
    return;
  }
  const pictures::PictureFormat format = arguments.picture.empty()
                                             ? pictures::PictureFormat::dot
                                             : *pictures::format_of_file_name(arguments.picture);
  // Drawn in full before the output is opened, so a failed drawing leaves an existing picture as
  // it was.
  const auto drawn = pictures::draw_picture(names, picture, format);
  if (!drawn) {
    work.refusal = "zachet: " + drawn.error() + "\n";
    work.refusal_status = exit_status::kInternalError;
    return;
  }
  if (arguments.picture.empty()) {
    work.out.text() += *drawn;
    return;
  }
  if (is_the_ledger(files.calls(), arguments.picture.c_str(), loaded.as_read)) {
    work.refusal = "zachet: -o " + text::shown_file_name(arguments.picture) +
                   " is the ledger itself; nothing was written\n";
    work.refusal_status = exit_status::kUsage;
    return;
  }
  // Set only now: errors up to here are the ledger's, while those from here on are reported under
  // the picture's name.
  work.error_file = arguments.picture;
  // Declared before the file so that it is destroyed after it, and the hold spans the opening, the
  // write, the commit and the file's own cleanup.
  const program::TerminationHold hold;
  files::AtomicFile file(files, arguments.picture.c_str(), call_sites::kSave,
                         zachet::stop_if_requested);
  file.write(*drawn);
  file.commit();
}

// The constructor binds the options to the arguments, check validates and completes them, and run
// uses them unchanged.
class Graph final : public InvocationOf<GraphArguments> {
 public:
  explicit Graph(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    options.completes(app.add_option("-o", arguments_.picture)->type_name("OUT"),
                      {Completion::Kind::files, {}});
    around_ = options.completes(app.add_option("--around", typed_around_)->type_name("FIRM"),
                                {Completion::Kind::firms, {}});
    // The option is kept because its value cannot show whether it was given: a typed 2 looks the
    // same as the default.
    depth_ = app.add_option("--depth", arguments_.depth)->type_name("N");
    app.add_option("--chain", arguments_.chain)->type_name("LINE");
    app.add_flag("--clear", arguments_.clear);
    app.add_option("--max-firms", arguments_.max_firms)->type_name("N");
    app.add_option("--max-debts", arguments_.max_debts)->type_name("N");
  }

  // Returns the message for the first problem found, or an empty string when the arguments can be
  // run.
  std::string check(std::string_view name) override {
    const std::string command(name);
    if (!arguments_.picture.empty() && !pictures::format_of_file_name(arguments_.picture))
      return command + ": -o " + text::shown_file_name(arguments_.picture) +
             " names no picture: end it in .svg, .png, .pdf or .dot";
    if (depth_->count() > 0 && around_->count() == 0) return command + ": --depth needs --around";
    if (!arguments_.chain.empty() && arguments_.clear)
      return command + " draws --chain or --clear, not both";
    // Goes by the option's count, not by the text: an empty name must be refused here, because
    // draw_graph takes an empty arguments_.around to mean the whole ledger.
    if (around_->count() > 0) {
      auto converted = text::cp866_from_utf8(typed_around_);
      if (!converted || converted->empty())
        return command + ": --around needs a firm's name in UTF-8 of code page 866";
      arguments_.around = std::move(*converted);
    }
    // Only tests that the line can be read; draw_graph reads it again for its names and sum.
    if (!arguments_.chain.empty())
      if (const auto typed = read_chain_line(arguments_.chain); !typed)
        return command + ": --chain is no chain: " + typed.error();
    return {};
  }

  int run(BatchRun& where) const override {
    return run_graph_command(arguments_, where.files, where.out, where.errors);
  }

 private:
  // The name as typed, in UTF-8, kept apart from arguments_.around, which receives the converted
  // bytes.
  std::string typed_around_;
  CLI::Option* around_ = nullptr;
  CLI::Option* depth_ = nullptr;
};

}  // namespace

// Expects arguments that have passed Graph::check; a caller that fills them itself must give a
// readable chain, a known picture extension and CP866 firm names.
int run_graph_command(const GraphArguments& arguments, files::FileLayer& files, int out,
                      std::FILE* errors) {
  return run_on_ledger(files, out, errors, arguments.ledger,
                       [&](LedgerWork& work) { draw_graph(arguments, files, work); });
}

// The defaults in this help (2, 200 and 1000) repeat the initial values in GraphArguments, so a
// change to one needs the other.
constexpr Command kGraphCommand{
    "graph",
    "[-f FILE] [-o OUT] [--around FIRM] [--depth N] [--chain LINE] [--clear] [--max-firms N] "
    "[--max-debts N]",
    "draw the debts as a graph with Graphviz",
    "Draws every debt as an arrow from the debtor to the creditor, labelled\n"
    "with the amount, between firms drawn as boxes with their names; two debts\n"
    "between the same firms are two arrows. Laid out by Graphviz's dot. The\n"
    "same ledger gives the same DOT and SVG bytes. The ledger is never written.\n"
    "\n"
    "  -o OUT           write the picture to this file, replacing it, in the\n"
    "                   format of its extension: .svg, .png, .pdf or .dot;\n"
    "                   without it, DOT on standard output\n"
    "  --around FIRM    only the firms within --depth debts of FIRM, either\n"
    "                   way, and the debts between them\n"
    "  --depth N        how far --around reaches (default 2)\n"
    "  --chain LINE     a chain as list or best prints it (number, sum and\n"
    "                   names, tab-separated; sum and names; or the names):\n"
    "                   its debts thick and red, labelled before -> after the\n"
    "                   offset, the rest faded; status 5 if the ledger holds\n"
    "                   no such chain\n"
    "  --clear          each debt coloured by the share the clearing of the\n"
    "                   whole ledger would cancel, labelled before -> after\n"
    "  --max-firms N    refuse a picture of more firms (default 200)\n"
    "  --max-debts N    refuse a picture of more debts (default 1000); a\n"
    "                   refusal says the picture's size, status 2\n",
    define_as<Graph>};

}  // namespace zachet::cli
