#include "cli/post_command.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error_of.h"
#include "base/exit_status.h"
#include "base/stop.h"
#include "base/stop_flags.h"
#include "cli/checked_output.h"
#include "cli/error_line.h"
#include "cli/lock_wait_message.h"
#include "cli/unknown_firm.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "ledger/fact_line.h"
#include "offset/chain_search.h"
#include "offset/offset_posting.h"
#include "program/signal_handlers.h"
#include "text/cp866.h"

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
  if (number < 1) return found;
  std::int64_t seen = 0;
  chains = offset::for_each_chain_in_listing_order(
               ledger, names.size(), start, limit,
               [&](std::span<const FirmId> path, ledger::amount sum) {
                 if (++seen != number) return true;
                 found = FoundChain{{path.begin(), path.end()}, sum};
                 return false;
               })
               .chains;
  return found;
}

// The chain's names as list prints them: from its front, tab-separated.
std::string names_text(const ledger::FirmNames& names, std::span<const FirmId> path) {
  std::string text;
  for (auto n = path.rbegin(); n != path.rend(); ++n) {
    if (n != path.rbegin()) text += '\t';
    text += text::utf8_from_cp866(names.text(*n));
  }
  return text;
}

// A debt's line as a save writes it, what stood behind its ")" included,
// without the line end; in UTF-8, control bytes as glyphs.
std::string line_text(const ledger::FirmNames& names, const ledger::Debt& debt,
                      std::string_view tail) {
  std::string line;
  ledger::append_fact_line(line, names.text(debt.debtor), debt.sum, names.text(debt.creditor));
  line.resize(line.size() - 2);  // CR LF
  line += tail;
  return text::utf8_from_cp866(line);
}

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
  std::vector<std::size_t> pair_of(names.size(), kNoPair);
  for (std::size_t k = 0; k + 1 < path.size(); ++k) pair_of[path[k].index] = k;
  std::vector<NumberedLine> lines(path.size() - 1);
  std::size_t number = 0;
  std::size_t left = lines.size();
  ledger.list_debts_with_tails([&](const ledger::Debt& debt, std::string_view tail) {
    ++number;
    const std::size_t k = pair_of[debt.debtor.index];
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
    if (lines.size() == count) return false;
    lines.push_back({lines.size() + 1, line_text(names, debt, tail)});
    return true;
  });
  return lines;
}

void append_numbered(std::string& out, const char* when, const NumberedLine& line) {
  out += when;
  out += '\t';
  out += std::to_string(line.number);
  out += '\t';
  out += line.text;
  out += '\n';
}

// How a post ended, short of a failed write.
struct PostEnd {
  Result<void> ran;  // or the run-time error that ended it
  std::size_t error_line = 0;
  int status = exit_status::kDone;
  std::string refusal;  // the line on standard error, for a status other than 0
  bool saved = false;   // the ledger was written
};

PostEnd refused(int status, std::string line) {
  PostEnd end;
  end.status = status;
  end.refusal = std::move(line);
  return end;
}

std::string no_chain_line(const CommandLine& command, std::size_t chains) {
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

// The post, or its refusal; a run-time error is thrown. `hold` begins
// with the save; `saved` is set once it is done.
PostEnd post_or_refuse(const CommandLine& command, files::FileLayer& files, CheckedOutput& out,
                       files::LockWaitNotice& waiting, std::size_t& error_line,
                       std::optional<program::TerminationHold>& hold, bool& saved) {
  const char* path = command.ledger.c_str();
  const std::string number = std::to_string(command.chain_number);
  ledger::FirmNames names;
  ledger::DebtLedger ledger;
  const files::LoadedFile loaded = ledger::load_fact_file(files, names, ledger, path, &error_line);
  const std::optional<FirmId> found = names.find(command.debtor);
  if (!found)
    return refused(exit_status::kNoSuchFirm, unknown_firm_line(names, command.debtor, path));
  const FirmId start = *found;
  std::size_t chains = 0;
  const auto chain = nth_chain(names, ledger, start, command.amount, command.chain_number, chains);
  if (!chain) return refused(exit_status::kNoSuchChain, no_chain_line(command, chains));
  const std::string chain_names = names_text(names, chain->path);
  // A script's listing may be out of date: another post renumbers the chains.
  if (command.expected_chain && *command.expected_chain != chain_names)
    return refused(exit_status::kNoSuchChain, "zachet: chain " + number +
                                                  " is not the chain expected: it is now \"" +
                                                  chain_names + "\"; nothing was posted\n");
  std::vector<NumberedLine> before;
  if (command.dry_run) before = lines_before(names, ledger, chain->path);
  if (!offset::post_offset(ledger, chain->path, chain->sum))
    return refused(exit_status::kNoSuchChain,
                   "zachet: the offset of " + std::to_string(chain->sum) + " along chain " +
                       number +
                       " is refused: a debt would leave -32768..32767; nothing was posted\n");
  if (!command.dry_run) {
    hold.emplace();
    ledger::save_fact_file(files, names, ledger, loaded, zachet::stop_if_requested, &waiting,
                           &error_line);
    saved = true;
  }
  std::string& text = out.text();
  text += number + '\t' + std::to_string(chain->sum) + '\t' + chain_names + '\n';
  if (command.dry_run) {
    // The posting put the rewritten debts at the front, the last pair first.
    const std::vector<NumberedLine> after = first_lines(names, ledger, before.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
      append_numbered(text, "before", before[before.size() - 1 - j]);
      append_numbered(text, "after", after[j]);
    }
  }
  return {};
}

PostEnd post(const CommandLine& command, files::FileLayer& files, CheckedOutput& out,
             std::optional<program::TerminationHold>& hold, files::LockWaitNotice& waiting) {
  PostEnd end;
  std::size_t error_line = 0;
  bool saved = false;
  end.ran = error_of(
      [&] { end = post_or_refuse(command, files, out, waiting, error_line, hold, saved); });
  end.error_line = error_line;
  end.saved = saved;
  return end;
}

}  // namespace

int run_post(const CommandLine& command, files::FileLayer& files, int out, std::FILE* errors) {
  // From the save to the end of its report.
  std::optional<program::TerminationHold> hold;
  CheckedOutput text(files.calls(), out);
  LockWaitMessage waiting(errors, command.ledger);
  const PostEnd end = post(command, files, text, hold, waiting);
  const int written = text.finish();
  if (!end.ran && end.saved) {
    // Only the report failed: the posting stands.
    write_error_line(errors, files, end.ran.error(), command.ledger, end.error_line);
    return saved_without_report(command.ledger, errors);
  }
  if (!end.ran)
    return write_error_line(errors, files, end.ran.error(), command.ledger, end.error_line);
  if (end.status != exit_status::kDone) {
    std::fwrite(end.refusal.data(), 1, end.refusal.size(), errors);
    return end.status;
  }
  if (end.saved) return output_status_after_save(written, command.ledger, errors);
  return output_status(written, errors);
}

}  // namespace zachet::cli
