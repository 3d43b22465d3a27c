/*
 * Settles one chain of debts in the ledger, or shows what settling it would change. Post checks
 * the typed arguments; post_or_refuse then loads the ledger, picks the chain by number or by its
 * names, posts the offset in memory and, except in a dry run, saves. LedgerWork carries the
 * outcome out of these steps: the output text, or a refusal line with its status. The chain has to
 * be picked before the posting, which reorders the debts and so renumbers the chains, and the save
 * comes before the output is composed.
 */
#include "cli/post_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/chain_line.h"
#include "cli/chain_why.h"
#include "cli/checked_output.h"
#include "cli/debtor_and_amount.h"
#include "cli/ledger_run.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "ledger/fact_line.h"
#include "offset/chain_search.h"
#include "offset/first_debts.h"
#include "offset/offset_posting.h"
#include "offset/posting_note.h"
#include "program/signal_handlers.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace zachet::cli {

namespace {

using ledger::FirmId;

// A chain as the listing meets it.
struct FoundChain {
  std::vector<FirmId> path;  // from the starting debtor to the firm that owes nothing
  ledger::amount sum = 0;
};

// Chain `number` of the listing's numbering, walking no further than it.
// `chains` becomes the number of chains walked: all of them when there is
// no such chain.
std::optional<FoundChain> nth_chain(const ledger::FirmNames& names,
                                    const ledger::DebtLedger& ledger, FirmId start,
                                    ledger::amount limit, std::int64_t number,
                                    std::size_t& chains) {
  std::optional<FoundChain> found;
  chains = 0;
  // Numbers start at 1, so 0 or a negative one returns before any walk, with `chains` left at 0.
  if (number < 1) return found;
  std::int64_t seen = 0;
  chains = offset::for_each_chain_in_listing_order(
               ledger, names.size(), start, limit,
               [&](std::span<const FirmId> path, ledger::amount sum) {
                 // True goes on to the next chain. For number 3 two chains are passed over, the
                 // third is copied and false ends the walk; the path is copied because a span does
                 // not own its elements.
                 if (++seen != number) return true;
                 found = FoundChain{{path.begin(), path.end()}, sum};
                 return false;
               })
               .chains;
  return found;
}

// A debt's line as a save writes it, what stood behind its ")" included,
// without the line end; in UTF-8, control bytes as glyphs.
std::string line_text(const ledger::FirmNames& names, const ledger::Debt& debt,
                      std::string_view tail) {
  std::string line;
  ledger::append_fact_line(line, names.text(debt.debtor), debt.sum, names.text(debt.creditor));
  // The tail takes the place of the line end. Conversion comes last, over the whole line, because
  // the names and the tail are still CP866 bytes here.
  line.resize(line.size() - 2);  // CR LF
  line += tail;
  return text::utf8_from_cp866(line);
}

// Number 0 marks a slot not filled yet, which lines_before relies on.
struct NumberedLine {
  std::size_t number = 0;  // from 1
  std::string text;
};

// The lines the posting rewrites: the first debt of each pair of the chain,
// pair k being path[k] owing path[k + 1]. In a ledger freshly loaded,
// debt k of the ledger order is line k + 1 of its file: a file that loads
// holds nothing but facts, one per line.
std::vector<NumberedLine> lines_before(const ledger::FirmNames& names,
                                       const ledger::DebtLedger& ledger,
                                       std::span<const FirmId> path) {
  constexpr std::size_t kNoPair = ~std::size_t{0};
  // Indexed by firm, so that each debt finds its pair in one step. One slot per firm is enough
  // because a chain does not repeat a firm; the last firm owes nothing on it and keeps kNoPair,
  // like the firms off the chain.
  std::vector<std::size_t> pair_of(names.size(), kNoPair);
  for (std::size_t k = 0; k + 1 < path.size(); ++k) pair_of[path[k].index] = k;
  // A path of n firms has n - 1 pairs. The path must hold at least one firm, or the unsigned
  // subtraction wraps.
  std::vector<NumberedLine> lines(path.size() - 1);
  std::size_t number = 0;
  std::size_t left = lines.size();
  ledger.list_debts_with_tails([&](const ledger::Debt& debt, std::string_view tail) {
    // Counts each debt met, on the chain or not, because the count is the line number.
    ++number;
    const std::size_t k = pair_of[debt.debtor.index];
    // The same debtor may owe the same creditor on several lines: the test for number 0 lets just
    // the first fill the slot. On the path A, B, C a debt of A to C is passed over, since pair 0
    // wants B as creditor.
    if (k != kNoPair && debt.creditor == path[k + 1] && lines[k].number == 0) {
      lines[k] = {number, line_text(names, debt, tail)};
      --left;
    }
    return left > 0;
  });
  return lines;
}

// The first `count` lines of the ledger.
std::vector<NumberedLine> first_lines(const ledger::FirmNames& names,
                                      const ledger::DebtLedger& ledger, std::size_t count) {
  std::vector<NumberedLine> lines;
  ledger.list_debts_with_tails([&](const ledger::Debt& debt, std::string_view tail) {
    // Tested before the push, so a count of 0 gives no lines and a ledger shorter than `count`
    // gives all it has.
    if (lines.size() == count) return false;
    lines.push_back({lines.size() + 1, line_text(names, debt, tail)});
    return true;
  });
  return lines;
}

// One row of the dry run: `when`, the line number and the text, with tabs between. line_text
// leaves out the line end, so the row adds its own.
void append_numbered(std::string& out, const char* when, const NumberedLine& line) {
  out += when;
  out += '\t';
  out += std::to_string(line.number);
  out += '\t';
  out += line.text;
  out += '\n';
}

// The count is quoted only for numbers from 1 up, where nth_chain has walked the whole listing in
// vain and `chains` is therefore complete: chain 5 asked of a debtor with three ends in "has 3
// chains; nothing was posted".
std::string no_chain_line(const PostArguments& command, std::size_t chains) {
  std::string line = "zachet: no chain " + std::to_string(command.chain_number);
  if (command.chain_number < 1) {
    line += ": chains are numbered from 1";
  } else {
    line += ": \"" + text::utf8_from_cp866(command.debtor) + "\" with " +
            std::to_string(command.amount) + " has " + std::to_string(chains) +
            (chains == 1 ? " chain" : " chains");
  }
  return line + "; nothing was posted\n";
}

// Only stores the refusal, without throwing: the caller must return right after it, or the work
// would go on.
void refuse(LedgerWork& work, int status, std::string line) {
  work.refusal = std::move(line);
  work.refusal_status = status;
}

// The chain --chain names, checked against the ledger; refused (false) when
// it is not one of its chains or its sum is no longer the one given.
bool given_chain(const PostArguments& command, const ledger::FirmNames& names,
                 const ledger::DebtLedger& ledger, FirmId start, std::optional<FoundChain>& chain,
                 LedgerWork& work) {
  // Needs command.chain to be set; post_or_refuse calls this only then.
  const ChainLine& line = *command.chain;
  // Returns false so that a failed check can refuse and leave in one statement. The names are
  // joined in the order typed, which is the reverse of the finished path.
  const auto not_a_chain = [&](const std::string& why) {
    std::string typed;
    for (const std::string& name : line.names) typed += (typed.empty() ? "" : "\t") + name;
    refuse(work, exit_status::kNoSuchChain,
           "zachet: \"" + typed + "\" is not a chain from \"" +
               text::utf8_from_cp866(command.debtor) + "\": " + why + "; nothing was posted\n");
    return false;
  };
  FoundChain found;
  for (const std::string& name : line.names) {
    const std::optional<std::string> bytes = text::cp866_from_utf8(name);
    // A name that has no CP866 form cannot be in the ledger, so it is refused like any unknown
    // firm.
    const std::optional<FirmId> firm = bytes ? names.find(*bytes) : std::nullopt;
    if (!firm) return not_a_chain("the ledger names no firm \"" + name + "\"");
    found.path.push_back(*firm);
  }
  // A typed line starts at the firm that owes nothing, while chain_sum and the posting want the
  // debtor first: C, B, A becomes A, B, C. Only after this can front() be compared with `start`.
  std::reverse(found.path.begin(), found.path.end());  // from the debtor on
  if (found.path.front() != start) return not_a_chain("it does not end at that debtor");
  // The sum is worked out afresh from the loaded ledger and AMOUNT. A typed sum is compared with
  // it below and is not itself posted.
  const std::optional<ledger::amount> sum =
      offset::FirstDebts(ledger).chain_sum(found.path, command.amount);
  if (!sum)
    return not_a_chain(
        "not each firm owes the next, a firm comes twice, or the first owes something");
  found.sum = *sum;
  if (line.sum && *line.sum != found.sum) {
    refuse(work, exit_status::kNoSuchChain,
           "zachet: the chain's sum is now " + std::to_string(found.sum) + ", not " +
               std::to_string(*line.sum) + "; nothing was posted\n");
    return false;
  }
  // Set only on success: after a refusal the caller's optional is still empty.
  chain = std::move(found);
  return true;
}

// Chain N of the listing, checked against --expect; refused (false) when
// there is no such chain or it is not the one expected.
bool numbered_chain(const PostArguments& command, const ledger::FirmNames& names,
                    const ledger::DebtLedger& ledger, FirmId start,
                    std::optional<FoundChain>& chain, LedgerWork& work) {
  const std::string number = std::to_string(command.chain_number);
  std::size_t chains = 0;
  chain = nth_chain(names, ledger, start, command.amount, command.chain_number, chains);
  if (!chain) {
    refuse(work, exit_status::kNoSuchChain, no_chain_line(command, chains));
    return false;
  }
  // In the same form as expected_chain, UTF-8 names with tabs between, so comparing the two texts
  // compares the chains.
  const std::string chain_names = chain_names_text(names, chain->path);
  // A script's listing may be out of date: another post renumbers the chains.
  if (command.expected_chain && *command.expected_chain != chain_names) {
    refuse(work, exit_status::kNoSuchChain,
           "zachet: chain " + number + " is not the chain expected: it is now \"" + chain_names +
               "\"; nothing was posted\n");
    return false;
  }
  // Or another program changed a debt of the very same chain.
  if (command.expected_sum && *command.expected_sum != chain->sum) {
    refuse(work, exit_status::kNoSuchChain,
           "zachet: the sum of chain " + number + " is now " + std::to_string(chain->sum) +
               ", not the " + std::to_string(*command.expected_sum) +
               " expected; nothing was posted\n");
    return false;
  }
  return true;
}

// The post, or its refusal; a run-time error is thrown.
void post_or_refuse(const PostArguments& command, files::FileLayer& files, LedgerWork& work) {
  const char* path = command.ledger.c_str();
  const std::string number = std::to_string(command.chain_number);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  // Kept for save_fact_file, which needs the state read here to notice that the ledger has changed
  // since and to stop with 2003.
  const files::LoadedFile loaded =
      ledger::load_fact_file(files, names, ledger, path, &work.error_line);
  const std::optional<FirmId> found = names.find(command.debtor);
  if (!found)
    return refuse(work, exit_status::kNoSuchFirm, unknown_firm_line(names, command.debtor, path));
  const FirmId start = *found;
  std::optional<FoundChain> chain;
  // Whichever function runs has already put its refusal into `work`, so false means just leave. A
  // chain given by its names takes precedence over the number.
  if (command.chain ? !given_chain(command, names, ledger, start, chain, work)
                    : !numbered_chain(command, names, ledger, start, chain, work))
    return;
  const std::string chain_names = chain_names_text(names, chain->path);
  std::vector<NumberedLine> before;
  std::string why;
  // Must come before post_offset, which changes the ledger in place: afterwards the old sums, the
  // old line numbers and the limit that held for them are gone.
  if (command.dry_run) {
    before = lines_before(names, ledger, chain->path);
    why = why_line(names, offset::FirstDebts(ledger).limit_of(chain->path, command.amount)) +
          graph_line(names, chain->path, chain->sum, command.ledger);
  }
  // Runs in a dry run too, on the ledger in memory, so that a dry run is refused for the same
  // reason as a real post.
  if (!offset::post_offset(ledger, chain->path, chain->sum))
    return refuse(work, exit_status::kNoSuchChain,
                  "zachet: the offset of " + std::to_string(chain->sum) + " along " +
                      (command.chain ? std::string("the chain") : "chain " + number) +
                      " is refused: a debt would leave -32768..32767; nothing was posted\n");
  if (!command.dry_run) {
    // The chain number is noted as it stands, which is 0 when check() took a --chain line instead
    // of N.
    const ledger::SaveNote note =
        offset::posting_note(names, ledger, "post", command.debtor, command.amount,
                             command.chain_number, chain->path, chain->sum);
    // Engaged just ahead of the write, so a dry run or a refusal never gets a hold.
    work.hold.emplace();
    ledger::save_fact_file(files, names, ledger, loaded, note, zachet::stop_if_requested,
                           &work.waiting, &work.error_line);
    // Reached only when the save has returned, since a failed one throws past it.
    work.saved = true;
  }
  // Composed after the save, so that a save that throws leaves no text telling of a post. Without
  // the number the line has the form best prints.
  std::string& text = work.out.text();
  if (!command.chain) text += number + '\t';
  text += std::to_string(chain->sum) + '\t' + chain_names + '\n';
  if (command.dry_run) {
    text += why;
    // The posting put the rewritten debts at the front, the last pair first.
    const std::vector<NumberedLine> after = first_lines(names, ledger, before.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
      append_numbered(text, "before", before[before.size() - 1 - j]);
      append_numbered(text, "after", after[j]);
    }
  }
}

// The parser fills the typed_ strings, check() turns them into arguments_, and run() passes those
// on. So check() has to succeed before run(), and it reports success as an empty string.
class Post final : public InvocationOf<PostArguments> {
 public:
  explicit Post(CommandOptions& options) {
    CLI::App& app = options.app();
    add_ledger_option(options, arguments_.ledger);
    start_.define(options);
    // N is taken as text and read in check(), which can then give its own message for a bad
    // number.
    chain_ = app.add_option("N", typed_chain_);
    expect_ = app.add_option("--expect", typed_expect_)->type_name("LINE");
    line_ = app.add_option("--chain", typed_line_)->type_name("LINE");
    app.add_flag("--dry-run", arguments_.dry_run);
  }

  std::string check(std::string_view typed_name) override {
    // Either N or --chain will do here; giving both is refused in take_line().
    if (!start_.given() || (chain_->count() == 0 && line_->count() == 0))
      return std::string(typed_name) + " needs DEBTOR, AMOUNT and N or --chain LINE";
    if (auto problem = start_.take(arguments_.debtor, arguments_.amount); !problem.empty())
      return problem;
    // Leaves before N is read, so chain_number keeps its 0 and the --expect fields stay empty.
    if (line_->count() > 0) return take_line();
    // The whole text has to be used up: "3x" stops at the x and is refused. A plain 0 passes here
    // and is refused by nth_chain's range test, as a chain that does not exist.
    const char* const last = typed_chain_.data() + typed_chain_.size();
    if (base::read_decimal(typed_chain_.data(), last, arguments_.chain_number) != last)
      return "N must be a whole number";
    if (expect_->count() == 0) return {};
    if (!text::is_valid_utf8(typed_expect_)) return "--expect is not valid UTF-8";
    // Stands as typed unless the line turns out to begin with a number or a sum.
    arguments_.expected_chain = typed_expect_;
    // list's whole line, or best's: the names, and the sum it must still have.
    const auto line = read_chain_line(typed_expect_);
    // Names alone, or text that does not read as a chain line, are compared as typed: text that is
    // no chain simply fails to match later.
    if (!line || (!line->number && !line->sum)) return {};
    if (line->number && *line->number != arguments_.chain_number)
      return "--expect is the line of chain " + std::to_string(*line->number) + ", not of N";
    // The names are joined again without the leading fields. With N 2, the fields 2, 150, A, B
    // leave the names A, B and the sum 150; with N 3 the same line has been refused above. A line
    // with a sum but no number is held to its sum as well.
    std::string names;
    for (const std::string& name : line->names) names += (names.empty() ? "" : "\t") + name;
    arguments_.expected_chain = names;
    arguments_.expected_sum = line->sum;
    return {};
  }

  int run(BatchRun& where) const override {
    return run_post(arguments_, where.files, where.out, where.errors);
  }

 private:
  // Checks and stores the --chain line; an empty result means it was accepted. Whether its firms
  // form a chain is left to given_chain, which has the ledger.
  std::string take_line() {
    if (chain_->count() > 0) return "--chain names the chain: N is not given with it";
    if (expect_->count() > 0) return "--chain names the chain: --expect is not given with it";
    if (!text::is_valid_utf8(typed_line_)) return "--chain is not valid UTF-8";
    auto line = read_chain_line(typed_line_);
    if (!line) return "--chain is no chain: " + line.error();
    if (line->number) return "--chain takes best's line (the sum and the names), not list's";
    arguments_.chain = std::move(*line);
    return {};
  }

  DebtorAndAmount start_;
  std::string typed_chain_;
  std::string typed_expect_;
  std::string typed_line_;
  // The options belong to the CLI::App; their count() tells an option left out from one given as
  // an empty text.
  CLI::Option* chain_ = nullptr;
  CLI::Option* expect_ = nullptr;
  CLI::Option* line_ = nullptr;
};

// The parser keeps references to the object's members, so it is made on the heap and must not move
// before parsing is done.
std::unique_ptr<Invocation> define(CommandOptions& options) {
  return std::make_unique<Post>(options);
}

}  // namespace

// The lambda holds references only, so `command` and `files` must outlive the run.
int run_post(const PostArguments& command, files::FileLayer& files, int out, std::FILE* errors) {
  return run_on_ledger(files, out, errors, command.ledger,
                       [&](LedgerWork& work) { post_or_refuse(command, files, work); });
}

// The extern declaration in the header gives this constexpr object external linkage; without it
// the name would be local to this source.
constexpr Command kPostCommand{
    "post", "[-f FILE] DEBTOR AMOUNT (N [--expect LINE] | --chain LINE) [--dry-run]",
    "offset chain N of list's numbering, as the dialogue does",
    "Offsets chain N of the numbering list prints for DEBTOR and AMOUNT, as\n"
    "the dialogue does when its number is typed: every debt on it is reduced\n"
    "by the chain's sum and moved to the front of the ledger, which is\n"
    "rewritten only while it is as this command read it (error 2003\n"
    "otherwise). Prints the chain as list does: N, the sum posted, the names.\n"
    "Posting renumbers the chains: a script that posts several chains of one\n"
    "listing gives each its line, or its names, with --expect.\n"
    "Exit status 5, nothing written, when there is no chain N, when it is not\n"
    "the chain expected, when it is not a chain of the ledger (--chain), when\n"
    "its sum is not the one given, or when its offset is refused (a debt\n"
    "would leave -32768..32767).\n"
    "\n"
    "  --expect LINE   post only if chain N is this one: the line list printed\n"
    "                  for it (number, sum, names: then its sum must still be\n"
    "                  that sum), or its names alone, tab-separated, from the\n"
    "                  firm that owes nothing\n"
    "  --chain LINE    post this chain instead of chain N: the line best\n"
    "                  printed (the sum, the names), or the names alone; the\n"
    "                  chain must be one of the ledger from DEBTOR, and with a\n"
    "                  sum its sum must still be that sum; prints the sum and\n"
    "                  the names\n"
    "  --dry-run       print the line on what limits the sum (as list --why)\n"
    "                  and each line the post rewrites, before and after\n"
    "                  (before/after, a tab, its line number, a tab, the line);\n"
    "                  the ledger is not written\n"
    "A line whose first fields are whole numbers is read with them as the\n"
    "number and the sum: give a chain whose first firm is named like a\n"
    "number with its sum.\n",
    define};

}  // namespace zachet::cli
